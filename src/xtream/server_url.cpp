// The server base of an account: cleaning the typed text, the HTTPS probe that decides between
// https and http for a server given without a scheme, and where the account's streams lie under it.
#include <asio.hpp>

#include "app/own_thread.hpp"
#include "common/ascii.hpp"
#include "common/utf8.hpp"
#include "net/http_api_client.hpp"
#include "xtream/query.hpp"
#include "xtream/xtream.hpp"

namespace lumora::xtream {
namespace {

// The text without Unicode white space around it and without trailing "/".
std::string_view clean_server(std::string_view server) {
  std::string_view text = common::trim_unicode(server);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// The length of an explicit "http://" or "https://" at the start (any letter case), or 0.
size_t scheme_length(std::string_view text) {
  if (ascii_istarts_with(text, "https://")) return 8;
  if (ascii_istarts_with(text, "http://")) return 7;
  return 0;
}

enum class Probe { KeepsHttps, NoAnswer, Cancelled };

// Own thread. Whether the probe keeps https: any answer, or a certificate that failed
// verification (a bad certificate is no reason to send the password in clear).
Probe probe_https(const net::HttpClient& client, const std::string& url,
                  const app::Delivery<Probe>& delivery, const CancelHook& cancelled) {
  net::HttpRequest request;
  request.url = url;
  request.head_only = true;
  // The waiting task first: once it is gone, nothing of its command may be reached.
  auto stop = [&] { return delivery.abandoned() || cancel_asked(cancelled); };
  request.on_progress = [&](uint64_t) { return !stop(); };
  auto response = client.get(request);
  if (response) return Probe::KeepsHttps;
  if (stop()) return Probe::Cancelled;
  return response.error().kind == net::HttpErrorKind::Tls ? Probe::KeepsHttps : Probe::NoAnswer;
}

}  // namespace

std::string normalize_server_url(std::string_view server) {
  std::string_view cleaned = clean_server(server);
  size_t scheme = scheme_length(cleaned);
  if (scheme == 0) return "http://" + std::string(cleaned);
  return ascii_lower(cleaned.substr(0, scheme)) + std::string(cleaned.substr(scheme));
}

std::string stream_prefix(std::string_view server_base, std::string_view kind,
                          std::string_view username, std::string_view password) {
  return std::string(server_base) + "/" + std::string(kind) + "/" + encode_path_segment(username) +
         "/" + encode_path_segment(password) + "/";
}

std::string api_address(std::string_view server_base) {
  return std::string(server_base) + "/player_api.php";
}

asio::awaitable<XtreamResult<ServerBase>> resolve_server_base(const proxy::ProxyState& proxy,
                                                              std::string server,
                                                              CancelHook cancelled) {
  std::string cleaned(clean_server(server));
  if (scheme_length(cleaned) > 0) co_return ServerBase{normalize_server_url(cleaned), false};
  net::HttpClientSettings settings;
  settings.user_agent = net::kApiUserAgent;
  settings.total_timeout_ms = kProbeTimeoutMs;
  auto client = std::make_shared<const net::HttpClient>(net::apply_proxy(proxy, settings));
  std::string url = "https://" + cleaned + "/player_api.php";
  auto work = [client, url, cancelled = std::move(cancelled)](app::Delivery<Probe>& delivery) {
    return probe_https(*client, url, delivery, cancelled);
  };
  auto probing = app::run_on_own_thread<Probe>(std::move(work));
  Probe probe = co_await std::move(probing);
  if (probe == Probe::Cancelled) co_return cancelled_failure().error;
  if (probe == Probe::KeepsHttps) co_return ServerBase{"https://" + cleaned, false};
  co_return ServerBase{"http://" + cleaned, true};
}

ProviderClients provider_clients(const proxy::ProxyState& proxy, ListBound bound) {
  return ProviderClients{
      net::shared_http_client(proxy),
      std::make_shared<const net::HttpClient>(net::api_list_client_settings(proxy)), nullptr,
      std::move(bound)};
}

}  // namespace lumora::xtream
