// The desktop's proxy and no_proxy list, taken out of the process environment at start so that
// FFmpeg inside the player never reads them on its own.
#include <cstdlib>

#include "proxy/proxy_state.hpp"

namespace lumora::proxy {

DesktopProxy take_desktop_proxy_from_environment() {
  DesktopProxy taken;
  if (const char* value = std::getenv("http_proxy")) taken.http_proxy = value;
  // The order the HTTP clients read them in: lower case first, an empty value counting as none.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (taken.no_proxy.empty() && value != nullptr) taken.no_proxy = value;
  }
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  return taken;
}

}  // namespace lumora::proxy
