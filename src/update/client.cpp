// The update endpoint's check and the package's download through the program's HTTP client:
// HTTPS only, every redirect hop too, with the proxy in use.
#include <algorithm>
#include <memory>

#include "net/http_client.hpp"
#include "update/offer.hpp"
#include "update/updater.hpp"

namespace lumora::update {
namespace {

// Applies to the check and the download alike, since client_settings sets it before it looks at
// which of the two it serves.
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kCheckTimeoutMs = 30'000;
// A package may take minutes on a slow link: no total time, but a stall limit.
constexpr long kDownloadStallTimeoutMs = 30'000;
constexpr int kMaxRedirects = 10;
constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t{1024} * 1024;
constexpr size_t kMaxHeaders = 32;

// A check gets a limit on its total time and a download one on stalls, never both; the redirect
// rules and the proxy are the same for the two.
Result<net::HttpClientSettings> client_settings(const UpdaterSettings& settings, bool download) {
  // The proxy settings are dereferenced at the end, so their absence has to stop here. It is an
  // error rather than a reason to connect without them.
  if (!settings.proxy) return Err("the update plugin has no proxy settings");
  net::HttpClientSettings client;
  client.user_agent = "Lumoracast/" + settings.current_version;
  client.connect_timeout_ms = kConnectTimeoutMs;
  if (download) {
    client.stall_timeout_ms = kDownloadStallTimeoutMs;
  } else {
    client.total_timeout_ms = kCheckTimeoutMs;
  }
  client.redirect_policy =
      [](const std::vector<std::string>& previous,
         const net::ParsedUrl& next) -> net::HttpResult<std::optional<net::PinnedHost>> {
    // The limit counts the addresses already visited: with 10 in previous the hop may go on, with
    // 11 it is refused.
    if (static_cast<int>(previous.size()) > kMaxRedirects)
      return net::HttpError{net::HttpErrorKind::Redirect, "too many redirects", {}};
    // The callers test only the first address with is_https_url, so a hop that leaves https has to
    // be caught here, each time one is followed.
    if (next.scheme != "https")
      return net::HttpError{net::HttpErrorKind::Redirect, "redirect away from https refused", {}};
    return std::optional<net::PinnedHost>{};
  };
  return net::apply_proxy(*settings.proxy, std::move(client));
}

// Joins names and values without checking them. read_request_options is what keeps line breaks
// out, so options filled in any other way must keep its rules.
std::vector<std::string> header_lines(const RequestOptions& options) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : options.headers) {
    std::string line = name;
    line += ": ";
    line += value;
    lines.push_back(std::move(line));
  }
  return lines;
}

// A failed request's text, without its address's query.
std::string request_error(net::HttpError error, const std::string& url) {
  return net::error_text(std::move(error), url);
}

// The characters HTTP allows in a header name. A space, a colon, control characters and bytes
// outside ASCII all fail, so a name cannot run into the ": " that header_lines puts after it.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

// All or nothing: null means no extra headers and gives empty options, while a single bad entry
// refuses the whole set.
Result<RequestOptions> read_request_options(const Json& headers) {
  RequestOptions options;
  if (headers.is_null()) return options;
  if (!headers.is_object()) return Err("headers must be an object");
  // 32 headers pass, 33 are refused.
  if (headers.size() > kMaxHeaders) return Err("too many headers");
  for (const auto& [name, value] : headers.items()) {
    // std::all_of is true for an empty range, so the empty name needs its own test.
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char))
      return Err("invalid header name " + name);
    if (!value.is_string()) return Err("header " + name + " must be a text");
    const auto& text = value.get_ref<const std::string&>();
    // The length 3 is given because the set itself holds a NUL, where a plain C string would end.
    // A CR or LF in a value would end its line in header_lines early and turn the rest into a
    // header of its own.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return Err("header " + name + " holds a line break");
    options.headers.emplace_back(name, text);
  }
  return options;
}

// Asks the endpoints in their configured order, and the first usable answer decides. A bad
// address, a failed request or an unreadable answer only moves on to the next; when none is left,
// the caller gets the last one's error and the earlier ones are dropped.
Result<std::optional<UpdateOffer>> check_for_update(const UpdaterSettings& settings,
                                                    const RequestOptions& options,
                                                    const std::atomic<bool>* stop) {
  if (settings.pubkey.empty()) return Err("no update key is configured");
  if (settings.endpoints.empty()) return Err("no update endpoint is configured");
  auto client_config = client_settings(settings, false);
  if (!client_config) return Err(client_config.error());
  net::HttpClient client(std::move(*client_config));
  std::string last_error;
  for (const auto& url_template : settings.endpoints) {
    std::string url = endpoint_url(url_template, settings);
    if (!is_https_url(url)) {
      last_error = "the update endpoint is not an https: address";
      continue;
    }
    net::HttpRequest request;
    request.url = url;
    request.headers = header_lines(options);
    request.headers.push_back("Accept: application/json");
    request.max_body_bytes = kMaxAnswerBytes;
    request.stop = stop;
    auto response = client.get(request);
    if (!response) {
      last_error = request_error(std::move(response).take_error(), url);
      continue;
    }
    auto offer =
        read_update_answer(response->head.status, response->body, settings.current_version);
    // This tests the Result, not the optional inside it: "no newer version" is a usable answer too
    // and ends the search. A 204 from the first endpoint means the second is never asked, while a
    // 500 goes on to it.
    if (offer) return offer;
    last_error = offer.error();
  }
  return Err(last_error);
}

Result<VerifiedPackage> download_package(const UpdaterSettings& settings, const UpdateOffer& offer,
                                         const RequestOptions& options,
                                         const DownloadEvents& events,
                                         const std::atomic<bool>* stop) {
  if (!is_https_url(offer.url)) return Err("the package address is not an https: address");
  auto client_config = client_settings(settings, true);
  if (!client_config) return Err(client_config.error());
  net::HttpClient client(std::move(*client_config));

  std::string bytes;
  // Set by on_head, so that after the aborted transfer the server's status can be reported instead
  // of the client's error for the abort.
  std::optional<long> refused_status;
  net::HttpRequest request;
  request.url = offer.url;
  request.headers = header_lines(options);
  request.max_body_bytes = kMaxPackageBytes;
  request.stop = stop;
  // Nothing is thrown through libcurl: a callback that fails (no memory for the package, a
  // progress message that cannot be sent) ends the download with its reason.
  std::optional<std::string> callback_error;
  // Runs one callback's work and turns an exception into false, keeping its text. It holds
  // callback_error by reference, which therefore has to outlive client.get.
  auto guarded = [&callback_error](auto step) {
    try {
      return step();
    } catch (const std::exception& e) {
      callback_error = e.what();
      return false;
    }
  };
  request.on_head = [&](const net::HttpHead& head) {
    return guarded([&] {
      // Refused before any body is kept, so an error page never reaches the signature check as if
      // it were a package.
      if (head.status != 200) {
        refused_status = head.status;
        return false;
      }
      auto length = head.content_length();
      // A server may send no length; bytes then grows piece by piece, and started is told that the
      // length is unknown.
      if (length) bytes.reserve(static_cast<size_t>(*length));
      if (events.started) events.started(length);
      return true;
    });
  };
  request.on_body = [&](std::string_view piece) {
    return guarded([&] {
      bytes.append(piece);
      if (events.chunk) events.chunk(piece.size());
      return true;
    });
  };
  auto response = client.get(request);
  // Both local reasons come before the response's own error: a callback that returned false also
  // makes the request fail, and that error would hide the cause.
  if (callback_error) return Err("the package cannot be received: " + *callback_error);
  if (refused_status)
    return Err("the package server answered with status " + std::to_string(*refused_status));
  if (!response) return Err(request_error(std::move(response).take_error(), offer.url));
  // Tells only that all bytes have arrived. The signature is checked after it, so the call can
  // still end in an error.
  if (events.finished) events.finished();
  return verify_package(settings, offer, std::move(bytes));
}

}  // namespace lumora::update
