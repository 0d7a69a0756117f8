// The image task behind the "img" scheme: query value, vetting, cache, fetch threads, store.
#include "img/image_proxy.hpp"
#include "common/ascii.hpp"
#include "common/hex.hpp"

#include "common/utf8.hpp"
#include "net/http_error.hpp"
#include "net/media_client.hpp"
#include "proxy/proxy_route.hpp"

namespace lumora::img {
namespace {

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return common::to_valid_utf8(out);
}

std::string refusal_text(const net::TargetRefusal& refusal) {
  switch (refusal.fault) {
    case net::TargetFault::Scheme:
      return "esquema no permitido";
    case net::TargetFault::NoHost:
      return "URL sin host";
    case net::TargetFault::BadHost:
      return "URL no válida";
    case net::TargetFault::NoAddresses:
      return "host sin direcciones";
    case net::TargetFault::Unresolved:
      return refusal.detail;
    case net::TargetFault::Internal:
    case net::TargetFault::LookupNeeded:
      break;
  }
  return "host interno no permitido";
}

Result<VettedImageUrl> vetted_or_text(net::ParsedUrl url, net::TargetVerdict verdict) {
  if (!verdict) return Err(refusal_text(verdict.error()));
  return VettedImageUrl{std::move(url), std::move(verdict).value()};
}

bool names_to_proxy(const proxy::ProxyState& proxy) {
  return proxy::proxy_in_use(proxy);
}

// On a fetch thread: one GET through the media client and the cache write.
Result<CachedImage> fetch_and_store(const ImageRuntime& runtime, const std::string& u,
                                    const VettedImageUrl& vetted) {
  auto client = net::shared_media_client(*runtime.proxy);
  net::HttpRequest request;
  request.url = vetted.url.url;
  request.pinned = vetted.pinned;
  request.max_body_bytes = kImageMaxBodyBytes;
  request.stop = &runtime.runtime->stopping();  // shutdown does not wait out a slow server
  auto response = client->get(request);
  if (!response) return Err(net::error_text(std::move(response).take_error(), request.url));
  const long status = response->head.status;
  // An error page is no image: never served as one nor cached for a day.
  if (status < 200 || status > 299) return Err("respuesta HTTP " + std::to_string(status));
  CachedImage image;
  auto type = response->head.header("Content-Type");
  image.content_type = type && is_header_value_safe(*type) ? *type : "image/jpeg";
  image.bytes = std::move(response->body);
  if (!runtime.cache_dir.empty() && image.content_type.starts_with("image/") &&
      image.bytes.size() <= kImageMaxCachedBytes)
    write_cached_image(runtime.cache_dir, u, image);
  return image;
}

// Vets u (a name's lookup on the lookup threads), serves a fresh cache entry or fetches it on a
// fetch thread.
asio::awaitable<Result<CachedImage>> fetch_image_cached(ImageRuntime runtime, std::string u) {
  auto parsed = net::parse_url(u);
  if (!parsed) co_return Err("URL no válida");
  const bool to_proxy = names_to_proxy(*runtime.proxy);
  net::TargetVerdict verdict = net::vet_media_target(*parsed, to_proxy, {});
  if (!verdict && verdict.error().fault == net::TargetFault::LookupNeeded) {
    // The lookup blocks, so it runs on the lookup threads (never the store's blocking pool); the
    // verdict on its answer comes here.
    net::HostResolver resolve =
        runtime.resolve ? runtime.resolve : net::HostResolver(&net::system_resolve);
    auto lookup = [resolve, host = verdict.error().detail] { return resolve(host); };
    auto looking_up = app::run_on(runtime.runtime->lookups(), "dns_lookup_job", std::move(lookup));
    Result<std::vector<asio::ip::address>> addresses = co_await std::move(looking_up);
    auto answered = [&addresses](const std::string&) { return addresses; };
    verdict = net::vet_media_target(*parsed, to_proxy, answered);
  }
  auto vetted = vetted_or_text(std::move(*parsed), std::move(verdict));
  if (!vetted) co_return std::move(vetted).take_error();

  if (!runtime.cache_dir.empty()) {
    if (auto hit = read_cached_image(runtime.cache_dir, u)) co_return std::move(*hit);
  }
  auto fetch = [runtime, u = std::move(u), vetted = std::move(vetted).value()] {
    return fetch_and_store(runtime, u, vetted);
  };
  auto fetching = app::run_on(runtime.runtime->fetches(), "image_fetch", std::move(fetch));
  co_return co_await std::move(fetching);
}

asio::awaitable<void> image_task(ImageRuntime runtime, std::optional<std::string> u,
                                 std::shared_ptr<SchemeResponder> responder) {
  SchemeResponse reply;  // 404 and nothing, whatever went wrong
  try {
    if (u) {
      auto fetching = fetch_image_cached(std::move(runtime), std::move(*u));
      Result<CachedImage> image = co_await std::move(fetching);
      if (image) {
        reply.status = 200;
        reply.headers = {{"Content-Type", image->content_type},
                         {"Access-Control-Allow-Origin", "*"},
                         {"Cache-Control", "max-age=86400"}};
        reply.body = std::move(image->bytes);
      }
    }
  } catch (...) {
  }
  responder->respond(std::move(reply));
}

}  // namespace

std::optional<std::string> image_query_value(std::string_view request_uri) {
  size_t question = request_uri.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = request_uri.substr(question + 1);
  if (size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string key = form_decode(pair.substr(0, eq));
    if (key != "u") continue;
    return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

Result<VettedImageUrl> vet_image_url(std::string_view u, const proxy::ProxyState& proxy,
                                     const net::HostResolver& resolve) {
  auto parsed = net::parse_url(u);
  if (!parsed) return Err("URL no válida");
  auto verdict = net::vet_media_target(*parsed, names_to_proxy(proxy), resolve);
  return vetted_or_text(std::move(*parsed), std::move(verdict));
}

void img_protocol_handler(std::string_view request_uri, const ImageRuntime& runtime,
                          std::shared_ptr<SchemeResponder> responder) {
  app::spawn_task(*runtime.runtime,
                  image_task(runtime, image_query_value(request_uri), std::move(responder)));
}

}  // namespace lumora::img
