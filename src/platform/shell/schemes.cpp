// The web context's custom schemes: "app" serves our pages with the content security policy
// as a response header; "img" hands each request to the back end's image handler.
#include <libsoup/soup.h>

#include "platform/shell/app_scheme.hpp"
#include "platform/shell/shell_state.hpp"

namespace lumora::platform {
namespace {

// Answers a request with a body held in memory, for both schemes. The body is copied into memory
// that GLib can free, because a std::string cannot hand over its buffer; the stream then outlives
// this call. An empty body gives a stream of length 0.
void finish(WebKitURISchemeRequest* request, int status, const std::string& mime, std::string body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  gsize size = body.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, as the response below does to the stream, so
  // each local reference is dropped as soon as it has been passed on.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers)
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  if (!mime.empty()) {
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    // The headers may already hold a Content-Type, as an image's do; replacing instead of
    // appending leaves exactly one.
    soup_message_headers_replace(soup_headers, "Content-Type", mime.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

std::string host_of(const char* uri) {
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!parsed) return "";
  const char* host = g_uri_get_host(parsed);
  // Copied before the unref below, since the host's text belongs to the parsed URI.
  std::string out = host ? host : "";
  g_uri_unref(parsed);
  return out;
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AppResponse response =
      resolve_app_request(host_of(webkit_uri_scheme_request_get_uri(request)), path ? path : "");
  std::vector<std::pair<std::string, std::string>> headers;
  // The policy goes out with status 200 alone; other answers carry just their type and body.
  if (response.status == 200)
    headers.emplace_back("Content-Security-Policy", shell->config().csp());
  finish(request, response.status, response.mime, std::move(response.body), headers);
}

// Finishes an "img" request on the main thread, whichever thread the handler responds on.
class ImageResponder final : public img::SchemeResponder {
 public:
  // WebKit lends the request for the length of the callback, so a reference is taken here for an
  // answer that may come later.
  ImageResponder(Shell& shell, WebKitURISchemeRequest* request)
      : queue_(shell.queue()), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~ImageResponder() override {
    // A request nobody answered still gets its 404, so the page's image fails instead of
    // waiting. The request must be finished and released on the main thread.
    if (!settled()) respond(img::SchemeResponse{});
  }

 protected:
  // The lambda captures the request and the response, never this object, so the responder may be
  // gone when the queue runs it. The constructor's reference passes to the lambda, which releases
  // it after finishing.
  void deliver(img::SchemeResponse response) override {
    WebKitURISchemeRequest* request = request_;
    queue_->post([request, response = std::move(response)]() mutable {
      std::string mime;
      std::vector<std::pair<std::string, std::string>> headers;
      for (auto& header : response.headers) {
        if (g_ascii_strcasecmp(header.first.c_str(), "Content-Type") == 0) mime = header.second;
        headers.push_back(header);
      }
      finish(request, response.status, mime, std::move(response.body), headers);
      g_object_unref(request);
    });
  }

 private:
  std::shared_ptr<MainQueue> queue_;
  WebKitURISchemeRequest* request_;
};

struct ImageScheme {
  Shell* shell;
  img::SchemeHandler handler;
};

void on_img_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<ImageScheme*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  scheme->handler(uri ? uri : "", std::make_shared<ImageResponder>(*scheme->shell, request));
}

}  // namespace

void register_schemes(Shell& shell) {
  WebKitWebContext* context = shell.context();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"app", "img"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, &shell, nullptr);
  // Owned by the scheme's registration: WebKit calls the lambda below to delete it. The "app"
  // scheme passes the shell itself, which it does not own, and so has no such function.
  auto* image = new ImageScheme{&shell, shell.backend().image_handler()};
  webkit_web_context_register_uri_scheme(context, "img", on_img_request, image, [](gpointer data) {
    delete static_cast<ImageScheme*>(data);
  });
}

}  // namespace lumora::platform
