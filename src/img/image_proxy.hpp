// The "img" scheme: the page asks for img://localhost/?u=<image URL>; the back end vets the
// URL against the address guard, serves a fresh cached copy or fetches it through the media
// client, and answers 200 with the image or 404 with nothing, whatever went wrong.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/runtime.hpp"
#include "common/result.hpp"
#include "img/image_cache.hpp"
#include "img/scheme_request.hpp"
#include "net/address_guard.hpp"
#include "net/http_client.hpp"

namespace lumora::img {

struct ImageRuntime {
  // Its tasks run the image tasks and cache reads, its lookup threads the host-name lookups and
  // its fetch threads the fetches; it stops and joins them all before what they use goes.
  app::Runtime* runtime = nullptr;           // never null
  const proxy::ProxyState* proxy = nullptr;  // the proxy in use; never null
  std::filesystem::path cache_dir;           // image_cache_dir; empty: no cache read or write
  net::HostResolver resolve;                 // the lookups of image hosts; empty: the system's
};

// A reply for the web view's scheme request: status, headers in order, body.
using ImgReply = SchemeResponse;

// A URL that passed the guard, with the addresses its host is pinned to when it was vetted by
// address (no pin: a host name sent to the proxy in use).
struct VettedImageUrl {
  net::ParsedUrl url;
  std::optional<net::PinnedHost> pinned;
};

// Any thread. The value of the first query pair whose key is exactly "u", form-decoded
// ("+" is a blank, percent escapes decoded, invalid UTF-8 replaced); none without one.
std::optional<std::string> image_query_value(std::string_view request_uri);

// Any thread (resolve may block). Vets u with the guard's vet_media_target: http or https, a
// public address or a name that is not internal and, with no proxy in use, whose every address
// is public.
Result<VettedImageUrl> vet_image_url(std::string_view u, const proxy::ProxyState& proxy,
                                     const net::HostResolver& resolve);

// Any thread; returns at once. Answers one "img" scheme request through responder, from a task
// of runtime.runtime: 200 with a fresh cache entry, else with the image fetched (under one of
// the 8 fetch threads) and stored; 404 and an empty body whatever went wrong.
void img_protocol_handler(std::string_view request_uri, const ImageRuntime& runtime,
                          std::shared_ptr<SchemeResponder> responder);

}  // namespace lumora::img
