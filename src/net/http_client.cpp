// One GET through libcurl, hop by hop: our loop follows redirects so that each target is vetted
// and pinned before any connection is made to it.
#include "net/http_client.hpp"
#include "common/ascii.hpp"
#include "common/ip_address.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <variant>

#include <sys/socket.h>

#include "net/content_decoding.hpp"
#include "net/http_curl.hpp"

namespace lumora::net {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex extra_ca_lock;
std::string extra_ca_path;

std::string extra_ca_file() {
  std::lock_guard lock(extra_ca_lock);
  return extra_ca_path;
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The state one hop's callbacks share with the loop.
struct Hop {
  const HttpRequest* request = nullptr;
  HttpHead head;
  bool head_done = false;
  bool redirecting = false;
  bool decodes = false;                   // the client announces codings and undoes them
  std::optional<ContentDecoder> decoder;  // the final reply's, from its head on
  uint64_t body_bytes = 0;                // delivered to the caller, decoded
  std::string body;
  std::optional<HttpError> callback_error;
  const std::function<bool(const asio::ip::address&)>* connect_filter = nullptr;
  bool refused_address = false;
  CURL* easy = nullptr;
};

// Whether the Content-Length fields (each may be a list) hold two different numbers.
bool has_conflicting_lengths(const HttpHead& head) {
  std::optional<std::string_view> seen;
  for (const auto& [name, value] : head.headers) {
    if (!ascii_iequals(name, "Content-Length")) continue;
    std::string_view rest = value;
    while (true) {
      size_t comma = rest.find(',');
      std::string_view item = trim_ows(rest.substr(0, comma));
      while (item.size() > 1 && item.front() == '0') item.remove_prefix(1);
      if (!item.empty()) {
        if (seen && *seen != item) return true;
        seen = item;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

// The error of a request that a callback or the caller's stop ended.
HttpError stopped_error() {
  return {HttpErrorKind::Aborted, "request or response body error", {"stopped"}};
}

HttpError decoding_failure(std::string cause) {
  return {HttpErrorKind::Body, "error decoding response body", {std::move(cause)}};
}

// Tells the caller the final body's bytes on the wire so far; false when it stops the request.
bool report_wire_bytes(Hop* hop, curl_off_t received) {
  const bool final_body = hop->head_done && !hop->redirecting;
  const uint64_t wire = final_body && received > 0 ? static_cast<uint64_t>(received) : 0;
  if (hop->request->on_progress(wire)) return true;
  hop->callback_error = stopped_error();
  return false;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  if (hop->head_done) return length;  // trailers
  if (line.starts_with("HTTP/")) {
    hop->head = HttpHead{};
    hop->redirecting = false;
    size_t space = line.find(' ');
    if (space != std::string_view::npos && line.size() >= space + 4) {
      long status = 0;
      for (char c : line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return 0;
        status = status * 10 + (c - '0');
      }
      hop->head.status = status;
    }
    return length;
  }
  if (trim_ows(line).empty()) {
    if (hop->head.status < 200) return length;  // an interim reply; the real one follows
    // libcurl frames the body by the last length, a reader of the head by the first: a reply
    // whose lengths disagree has no one body.
    if (has_conflicting_lengths(hop->head)) {
      hop->callback_error = HttpError{HttpErrorKind::Body,
                                      "request or response body error",
                                      {"conflicting Content-Length values"}};
      return 0;
    }
    if (is_redirect_status(hop->head.status) && hop->head.header("Location")) {
      hop->redirecting = true;
      hop->head_done = true;
      return length;
    }
    hop->head_done = true;
    // The decoder is made now, its failure told once the caller has seen the status: a refused
    // reply's body is never read, whatever it names.
    std::optional<std::string> coding_refused;
    if (hop->decodes) {
      auto decoder = ContentDecoder::for_encoding(hop->head.content_encoding());
      if (decoder) {
        hop->head.decoded = !decoder->identity();
        if (hop->head.decoded) hop->decoder = std::move(decoder).value();
      } else {
        hop->head.decoded = true;
        coding_refused = std::move(decoder).take_error().message;
      }
    }
    auto declared = hop->head.content_length();
    if (declared && *declared > hop->request->max_body_bytes) {
      hop->callback_error = HttpError{HttpErrorKind::TooLarge,
                                      "request or response body error",
                                      {"declared body length over the limit"}};
      return 0;
    }
    if (hop->request->on_head && !hop->request->on_head(hop->head)) {
      hop->callback_error = stopped_error();
      return 0;
    }
    if (coding_refused) {
      hop->callback_error = decoding_failure(std::move(*coding_refused));
      return 0;
    }
    return length;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !hop->head.headers.empty()) {
    hop->head.headers.back().second += " ";
    hop->head.headers.back().second += trim_ows(line);
    return length;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  hop->head.headers.emplace_back(std::string(trim_ows(line.substr(0, colon))),
                                 std::string(trim_ows(line.substr(colon + 1))));
  return length;
}

// A piece of the final body as the caller gets it (decoded): counted against the limit, then
// handed on; false stops the request.
bool deliver(Hop* hop, std::string_view piece) {
  if (piece.size() > hop->request->max_body_bytes - hop->body_bytes) {
    hop->callback_error = HttpError{
        HttpErrorKind::TooLarge, "request or response body error", {"body over the limit"}};
    return false;
  }
  hop->body_bytes += piece.size();
  if (hop->request->on_body) {
    if (!hop->request->on_body(piece)) {
      hop->callback_error = stopped_error();
      return false;
    }
  } else {
    hop->body.append(piece);
  }
  return true;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  size_t length = size * count;
  if (hop->redirecting) return length;  // a redirect's own body is never used
  if (hop->request->on_progress) {
    // libcurl counts a piece as it arrives (a chunked piece only after it is written): the
    // count may lag by one piece, never run ahead.
    curl_off_t received = 0;
    curl_easy_getinfo(hop->easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (!report_wire_bytes(hop, received)) return 0;
  }
  std::string_view piece(data, length);
  if (!hop->decoder) return deliver(hop, piece) ? length : 0;
  auto decoded =
      hop->decoder->feed(piece, [hop](std::string_view text) { return deliver(hop, text); });
  if (!decoded) {
    hop->callback_error = decoding_failure(std::move(decoded).take_error().message);
    return 0;
  }
  return *decoded ? length : 0;
}

int on_transfer_info(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* hop = static_cast<Hop*>(user);
  if (hop->request->stop && hop->request->stop->load()) {
    hop->callback_error = stopped_error();
    return 1;
  }
  if (!hop->request->on_progress) return 0;
  return report_wire_bytes(hop, received) ? 0 : 1;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* hop = static_cast<Hop*>(user);
  std::optional<asio::ip::address> found = to_ip_address(&address->addr);
  if (!found) {
    hop->refused_address = true;
    return CURL_SOCKET_BAD;
  }
  asio::ip::address ip = *found;
  if (!(*hop->connect_filter)(ip)) {
    hop->refused_address = true;
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

HttpError error_of_code(CURLcode code, bool through_proxy) {
  std::string cause = curl_easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {HttpErrorKind::Timeout, "error sending request", {cause}};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return {HttpErrorKind::Proxy, "error sending request", {cause}};
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      return {through_proxy ? HttpErrorKind::Proxy : HttpErrorKind::Connect,
              "error sending request",
              {cause}};
    // A failed handshake is not a rejected certificate: a plain-HTTP port answering a
    // ClientHello ends here, and the server probe may fall back from such a port only.
    case CURLE_SSL_CONNECT_ERROR:
      return {HttpErrorKind::TlsHandshake, "error sending request", {cause}};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return {HttpErrorKind::Tls, "error sending request", {cause}};
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
      return {HttpErrorKind::Body, "request or response body error", {cause}};
    case CURLE_BAD_CONTENT_ENCODING:
      return {HttpErrorKind::Body, "error decoding response body", {cause}};
    // Every hop's scheme is checked before libcurl sees it, so this is the server's reply that
    // is no HTTP (an SSH banner, a broken status line, an unknown version): the peer failed.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {HttpErrorKind::Connect, "error sending request", {cause}};
    case CURLE_URL_MALFORMAT:
      return {HttpErrorKind::Builder, "builder error", {cause}};
    default:
      return {HttpErrorKind::Connect, "error sending request", {cause}};
  }
}

// A CURLOPT_RESOLVE entry for the host as this hop's URL writes it (the resolver's cache
// matches host names exactly).
std::string resolve_line(const std::string& host, const PinnedHost& pinned, uint16_t port) {
  std::string line = host + ":" + std::to_string(port) + ":";
  bool first = true;
  for (const auto& endpoint : pinned.addrs) {
    if (!first) line += ",";
    first = false;
    auto ip = endpoint.address();
    if (ip.is_v6()) {
      line += '[';
      line += ip.to_string();
      line += ']';
    } else {
      line += ip.to_string();
    }
  }
  return line;
}

HttpResult<std::optional<PinnedHost>> default_redirect_policy(
    int max_redirects, const std::vector<std::string>& previous, const ParsedUrl& next) {
  if (static_cast<int>(previous.size()) > max_redirects)
    return HttpError{HttpErrorKind::Redirect, "too many redirects", {}};
  if (next.scheme != "http" && next.scheme != "https")
    return HttpError{HttpErrorKind::Redirect, "redirect scheme not allowed", {}};
  return std::optional<PinnedHost>{};
}

// ---- The steps of a request ----

// The first URL of a request: one the client may fetch (http or https), or the builder error.
HttpResult<ParsedUrl> vet_url(std::string_view text) {
  auto parsed = parse_url(text);
  if (!parsed) return HttpError{HttpErrorKind::Builder, "builder error", {"invalid URL"}};
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return HttpError{HttpErrorKind::Builder, "builder error", {"URL scheme is not allowed"}};
  return std::move(*parsed);
}

Clock::time_point deadline_of(long total_timeout_ms) {
  if (total_timeout_ms <= 0) return Clock::time_point::max();
  return Clock::now() + std::chrono::milliseconds(total_timeout_ms);
}

// The milliseconds a hop still has (0: no total time), or the time-out once there are none.
HttpResult<long> remaining_ms(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return 0L;
  const auto left = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
  if (left <= 0) return HttpError{HttpErrorKind::Timeout, "error sending request", {"timed out"}};
  return left;
}

// What every hop of one request shares.
struct Chain {
  const HttpClientSettings& settings;
  CURLSH* share;
  const HttpRequest& request;
  Clock::time_point deadline;
  std::vector<std::string> previous;  // every URL requested so far, the first one included
  std::string ca_file;                // the tests' extra trust, or ""
};

// The URL of one hop and the addresses the redirect policy pinned its host to, if any.
struct HopTarget {
  ParsedUrl url;
  std::optional<PinnedHost> pin;
};

// The lists one hop's options point into, owned until the hop has ended.
struct HopLists {
  CurlSlist headers;
  CurlSlist resolve;
};

// Timing, identity, and what the reply may be: the same on every hop.
void set_transfer_options(CURL* h, const Chain& chain, const ParsedUrl& url, long remaining) {
  const HttpClientSettings& settings = chain.settings;
  curl_easy_setopt(h, CURLOPT_URL, url.url.c_str());
  curl_easy_setopt(h, CURLOPT_SHARE, chain.share);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, settings.user_agent.c_str());
  if (!settings.accept_encoding.empty())
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, settings.accept_encoding.c_str());
  // Codings are undone by ContentDecoder (on_write), never by libcurl.
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (remaining > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, remaining);
  long connect_ms = settings.connect_timeout_ms;
  if (remaining > 0 && (connect_ms == 0 || connect_ms > remaining)) connect_ms = remaining;
  if (connect_ms > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  if (settings.stall_timeout_ms > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (settings.stall_timeout_ms + 999) / 1000);
  }
  if (chain.request.head_only) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (!chain.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, chain.ca_file.c_str());
}

// Where the hop's connection goes: the proxy chosen for it, the addresses its host is pinned
// to, and the check of a direct connection's address.
void set_route_options(CURL* h, const Chain& chain, const HopTarget& target,
                       const std::string& proxy, Hop& hop, HopLists& lists) {
  const HttpRequest& request = chain.request;
  const ParsedUrl& url = target.url;
  for (const auto& line : request.headers) lists.headers.append(line);
  auto add_pin = [&](const PinnedHost& pin) {
    auto port = effective_port(url);
    if (port && !pin.addrs.empty()) lists.resolve.append(resolve_line(url.host, pin, *port));
  };
  if (request.pinned && ascii_iequals(request.pinned->host, url.host)) add_pin(*request.pinned);
  // The policy vetted this hop's host: its addresses are the only ones it may reach.
  if (target.pin) add_pin(*target.pin);

  // Set always, so libcurl never reads the environment on its own; "" for NOPROXY means no
  // host bypasses the proxy chosen here.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (lists.headers.get()) curl_easy_setopt(h, CURLOPT_HTTPHEADER, lists.headers.get());
  if (lists.resolve.get()) curl_easy_setopt(h, CURLOPT_RESOLVE, lists.resolve.get());
  if (chain.settings.connect_filter && proxy.empty()) {
    hop.connect_filter = &chain.settings.connect_filter;
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &hop);
  }
}

// The callbacks that read the reply into hop.
void set_callbacks(CURL* h, const HttpRequest& request, Hop& hop) {
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
  if (request.on_progress || request.stop) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_transfer_info);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
}

// The failure of a transfer that did not end well: a callback's own reason first.
std::optional<HttpError> transfer_failure(CURLcode code, Hop& hop, bool through_proxy) {
  if (hop.callback_error) return std::move(*hop.callback_error);
  if (code != CURLE_OK) {
    HttpError error = error_of_code(code, through_proxy);
    if (hop.refused_address) {
      error.kind = HttpErrorKind::Connect;
      error.causes.push_back("connection to a non-public address refused");
    }
    return error;
  }
  if (!hop.head_done)
    return HttpError{HttpErrorKind::Body, "request or response body error", {"no reply"}};
  return std::nullopt;
}

// The reply of the last hop: its head and body, once every coded stream has ended.
HttpResult<HttpResponse> final_response(Hop& hop, const ParsedUrl& url) {
  if (hop.decoder) {
    Status whole = hop.decoder->finish();
    if (!whole) return decoding_failure(std::move(whole).take_error().message);
  }
  HttpResponse response;
  response.head = std::move(hop.head);
  response.body = std::move(hop.body);
  response.final_url = url.url;
  return response;
}

// The hop a redirect leads to, if the policy lets it.
HttpResult<HopTarget> redirect_target(CURL* h, const Chain& chain) {
  char* location = nullptr;
  curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
  std::optional<ParsedUrl> next = location ? parse_url(location) : std::nullopt;
  if (!next)
    return HttpError{HttpErrorKind::Redirect, "error following redirect", {"invalid target"}};
  const HttpClientSettings& settings = chain.settings;
  auto decision = settings.redirect_policy
                      ? settings.redirect_policy(chain.previous, *next)
                      : default_redirect_policy(settings.max_redirects, chain.previous, *next);
  if (!decision) {
    HttpError refused = std::move(decision).take_error();
    HttpError error{HttpErrorKind::Redirect, "error following redirect", {refused.text}};
    for (auto& cause : refused.causes) error.causes.push_back(std::move(cause));
    return error;
  }
  return HopTarget{std::move(*next), std::move(decision).value()};
}

// How one hop ends: the final reply, or the next hop of a redirect.
using HopEnd = std::variant<HttpResponse, HopTarget>;

// One request of the chain.
HttpResult<HopEnd> run_hop(const Chain& chain, const HopTarget& target) {
  auto proxy = proxy_for_url(chain.settings.proxy, target.url);
  if (!proxy) return std::move(proxy).take_error();
  const bool through_proxy = !proxy->empty();
  auto remaining = remaining_ms(chain.deadline);
  if (!remaining) return std::move(remaining).take_error();

  CurlEasy easy = make_curl_easy();
  if (!easy) return HttpError{HttpErrorKind::Builder, "builder error", {"out of memory"}};
  CURL* h = easy.get();
  Hop hop;
  hop.request = &chain.request;
  hop.easy = h;
  hop.decodes = !chain.settings.accept_encoding.empty();
  HopLists lists;
  set_transfer_options(h, chain, target.url, *remaining);
  set_route_options(h, chain, target, *proxy, hop, lists);
  set_callbacks(h, chain.request, hop);

  CURLcode code = curl_easy_perform(h);
  if (auto failure = transfer_failure(code, hop, through_proxy)) return std::move(*failure);
  if (!hop.redirecting) {
    auto response = final_response(hop, target.url);
    if (!response) return std::move(response).take_error();
    return HopEnd{std::move(response).value()};
  }
  auto next = redirect_target(h, chain);
  if (!next) return std::move(next).take_error();
  return HopEnd{std::move(next).value()};
}

}  // namespace

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (ascii_iequals(key, name)) return value;
  return std::nullopt;
}

std::string HttpHead::content_encoding() const {
  std::string encoding;
  for (const auto& [name, value] : headers) {
    if (!ascii_iequals(name, "Content-Encoding")) continue;
    if (!encoding.empty()) encoding += ',';
    encoding += value;
  }
  return encoding;
}

std::optional<uint64_t> HttpHead::content_length() const {
  auto value = header("Content-Length");
  if (!value || value->empty() || value->size() > 19) return std::nullopt;
  uint64_t length = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<uint64_t>(c - '0');
  }
  return length;
}

HttpClient::HttpClient(HttpClientSettings settings)
    : settings_(std::move(settings)), share_(std::make_unique<CurlShare>()) {}

HttpClient::~HttpClient() = default;

HttpResult<HttpResponse> HttpClient::get(const HttpRequest& request) const {
  auto first = vet_url(request.url);
  if (!first) return std::move(first).take_error();
  Chain chain{settings_, share_->get(), request, deadline_of(settings_.total_timeout_ms)};
  chain.previous.push_back(first->url);
  chain.ca_file = extra_ca_file();
  HopTarget target{std::move(*first), std::nullopt};
  while (true) {
    if (request.stop && request.stop->load()) return stopped_error();
    auto hop = run_hop(chain, target);
    if (!hop) return std::move(hop).take_error();
    if (auto* response = std::get_if<HttpResponse>(&*hop)) return std::move(*response);
    target = std::get<HopTarget>(std::move(*hop));
    chain.previous.push_back(target.url.url);
  }
}

void set_extra_ca_file(std::string path) {
  std::lock_guard lock(extra_ca_lock);
  extra_ca_path = std::move(path);
}

}  // namespace lumora::net
