// The image task behind the "img" scheme: query value, vetting, cache, permits, fetch, store.
#include "img/image_proxy.hpp"
#include "common/hex.hpp"

#include <atomic>
#include <memory>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "common/utf8.hpp"
#include "net/http_error.hpp"
#include "net/media_client.hpp"

namespace lumora::img {
namespace {

constexpr int kImageFetchPermits = 8;

// image_fetch_permits: a fetch holds one of these threads from choosing its client to the end
// of its cache write; further fetches wait in turn. Never destroyed, so no exit waits on a
// slow server.
asio::thread_pool& image_fetch_permits() {
  static auto* permits = new asio::thread_pool(kImageFetchPermits);
  return *permits;
}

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

bool is_header_safe(std::string_view text) {
  for (unsigned char c : text)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

// The vetting steps that need no lookup: either a verdict, or the name still to look up.
struct VetStart {
  std::optional<VettedImageUrl> done;
  net::ParsedUrl url;
  std::string lookup_host;
};

Result<VetStart> vet_start(std::string_view u, const proxy::ProxyState& proxy) {
  auto parsed = net::parse_url(u);
  if (!parsed) return Err("URL no válida");
  if (parsed->scheme != "http" && parsed->scheme != "https") return Err("esquema no permitido");
  if (parsed->host.empty()) return Err("URL sin host");
  VetStart start;
  start.url = std::move(*parsed);
  const std::string& host = start.url.host;
  // An IP literal, bracketed IPv6 included, is judged by address whether or not a proxy is
  // in use.
  if (auto ip = net::host_as_ip(host)) {
    if (!net::is_public_ip(*ip)) return Err("host interno no permitido");
    start.done = VettedImageUrl{start.url, net::build_pinned_addrs(start.url, {*ip})};
    return start;
  }
  if (host.front() == '[') return Err("URL no válida");
  if (net::is_blocked_hostname(host)) return Err("host interno no permitido");
  if (proxy.proxy_url()) {
    start.done = VettedImageUrl{start.url, std::nullopt};
    return start;
  }
  start.lookup_host = host;
  return start;
}

Result<VettedImageUrl> vet_finish(net::ParsedUrl url,
                                  const Result<std::vector<asio::ip::address>>& addresses) {
  if (!addresses) return Err(addresses.error());
  if (addresses->empty()) return Err("host sin direcciones");
  for (const auto& ip : *addresses)
    if (!net::is_public_ip(ip)) return Err("host interno no permitido");
  auto pinned = net::build_pinned_addrs(url, *addresses);
  return VettedImageUrl{std::move(url), std::move(pinned)};
}

// On a permit thread: one GET through the media clients and the cache write.
Result<CachedImage> fetch_and_store(const ImageRuntime& runtime, const std::string& u,
                                    const VettedImageUrl& vetted) {
  auto client = vetted.pinned ? net::pinned_media_client(*runtime.proxy, *vetted.pinned)
                              : net::shared_media_client(*runtime.proxy);
  net::HttpRequest request;
  request.url = vetted.url.url;
  request.max_body_bytes = kImageMaxBodyBytes;
  auto response = client->get(request);
  if (!response) return Err(net::error_text(std::move(response).take_error(), request.url));
  const long status = response->head.status;
  // An error page is no image: never served as one nor cached for a day.
  if (status < 200 || status > 299) return Err("respuesta HTTP " + std::to_string(status));
  CachedImage image;
  auto type = response->head.header("Content-Type");
  image.content_type = type && is_header_safe(*type) ? *type : "image/jpeg";
  image.bytes = std::move(response->body);
  if (!runtime.cache_dir.empty() && image.content_type.starts_with("image/") &&
      image.bytes.size() <= kImageMaxCachedBytes)
    write_cached_image(runtime.cache_dir, u, image);
  return image;
}

void serve_or_fetch(const ImageRuntime& runtime, std::string u, VettedImageUrl vetted,
                    std::function<void(Result<CachedImage>)> done) {
  if (!runtime.cache_dir.empty()) {
    if (auto hit = read_cached_image(runtime.cache_dir, u)) {
      done(std::move(*hit));
      return;
    }
  }
  asio::post(image_fetch_permits(),
             [runtime, u = std::move(u), vetted = std::move(vetted), done = std::move(done)] {
               Result<CachedImage> result = Err("fallo interno");
               try {
                 result = fetch_and_store(runtime, u, vetted);
               } catch (...) {
               }
               done(std::move(result));
             });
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
  auto start = vet_start(u, proxy);
  if (!start) return std::move(start).take_error();
  if (start->done) return std::move(*start->done);
  return vet_finish(std::move(start->url), resolve(start->lookup_host));
}

Result<std::vector<asio::ip::address>> dns_lookup_job(const std::string& host) {
  return net::system_resolve(host);
}

void fetch_image_cached(std::string u, const ImageRuntime& runtime,
                        std::function<void(Result<CachedImage>)> done) {
  auto start = vet_start(u, *runtime.proxy);
  if (!start) {
    done(std::move(start).take_error());
    return;
  }
  if (start->done) {
    serve_or_fetch(runtime, std::move(u), std::move(*start->done), std::move(done));
    return;
  }
  // The lookup blocks, so it runs on the blocking pool; the rest goes back to the runtime.
  runtime.blocking([runtime, u = std::move(u), start = std::move(start.value()),
                    done = std::move(done)]() mutable {
    try {
      auto addresses = dns_lookup_job(start.lookup_host);
      runtime.tasks([runtime, u = std::move(u), url = std::move(start.url),
                     addresses = std::move(addresses), done]() mutable {
        try {
          auto vetted = vet_finish(std::move(url), addresses);
          if (!vetted) {
            done(std::move(vetted).take_error());
            return;
          }
          serve_or_fetch(runtime, std::move(u), std::move(vetted.value()), done);
        } catch (...) {
          done(Err("fallo interno"));
        }
      });
    } catch (...) {
      done(Err("fallo interno"));
    }
  });
}

void img_protocol_handler(std::string_view request_uri, const ImageRuntime& runtime,
                          ImgResponder responder) {
  std::optional<std::string> u = image_query_value(request_uri);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  runtime.tasks([u = std::move(u), runtime, responder = std::move(responder), answered]() mutable {
    // Exactly one answer, even when a stage fails by throwing after another has answered.
    auto reply = [responder, answered](Result<CachedImage> image) {
      if (answered->exchange(true)) return;
      ImgReply out;
      if (image) {
        out.status = 200;
        out.headers = {{"Content-Type", image->content_type},
                       {"Access-Control-Allow-Origin", "*"},
                       {"Cache-Control", "max-age=86400"}};
        out.body = std::move(image->bytes);
      }
      responder(std::move(out));
    };
    if (!u) {
      reply(Err("sin u"));
      return;
    }
    try {
      fetch_image_cached(std::move(*u), runtime, reply);
    } catch (...) {
      reply(Err("fallo interno"));
    }
  });
}

}  // namespace lumora::img
