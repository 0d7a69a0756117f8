// The "img" scheme: the page asks for img://localhost/?u=<image URL>; the back end vets the
// URL against the address guard, serves a fresh cached copy or fetches it through the media
// clients, and answers 200 with the image or 404 with nothing, whatever went wrong.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "img/image_cache.hpp"
#include "img/scheme_request.hpp"
#include "net/address_guard.hpp"
#include "net/http_client.hpp"

namespace lumora::img {

// Runs a job on some thread; the runtime's and the blocking pool's posting functions.
using Executor = std::function<void(std::function<void()>)>;

struct ImageRuntime {
  Executor tasks;     // the asynchronous runtime: image tasks and cache reads
  Executor blocking;  // the blocking pool: host-name lookups
  const proxy::ProxyState* proxy = nullptr;  // the proxy in use; never null
  std::filesystem::path cache_dir;           // image_cache_dir; empty: no cache read or write
};

// A reply for the web view's scheme request: status, headers in order, body.
using ImgReply = SchemeResponse;
using ImgResponder = std::function<void(ImgReply)>;

// A URL that passed the guard, with the addresses its host is pinned to when it was vetted by
// address (no pin: a host name sent to the proxy in use).
struct VettedImageUrl {
  net::ParsedUrl url;
  std::optional<net::PinnedHost> pinned;
};

// Any thread. The value of the first query pair whose key is exactly "u", form-decoded
// ("+" is a blank, percent escapes decoded, invalid UTF-8 replaced); none without one.
std::optional<std::string> image_query_value(std::string_view request_uri);

// Any thread (resolve may block). Vets u: http or https, a public address or a name that is
// not internal and, with no proxy in use, whose every address is public.
Result<VettedImageUrl> vet_image_url(std::string_view u, const proxy::ProxyState& proxy,
                                     const net::HostResolver& resolve);

// Blocking pool. The system resolver's addresses of host (port 0), duplicates kept.
Result<std::vector<asio::ip::address>> dns_lookup_job(const std::string& host);

// Any thread; returns at once. Vets u (lookups on runtime.blocking), serves a fresh cache entry,
// else fetches it under one of the 8 image_fetch_permits and stores it; done is called once,
// on a runtime or fetch thread, with the image or an error text free of URLs.
void fetch_image_cached(std::string u, const ImageRuntime& runtime,
                        std::function<void(Result<CachedImage>)> done);

// Any thread; returns at once. Answers one "img" scheme request: responder is called exactly
// once, on a runtime or fetch thread, with 200 and the image or 404 and an empty body.
void img_protocol_handler(std::string_view request_uri, const ImageRuntime& runtime,
                          ImgResponder responder);

}  // namespace lumora::img
