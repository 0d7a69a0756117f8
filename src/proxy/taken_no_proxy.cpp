// The desktop's no_proxy list, taken out of the process environment at start so that nothing
// but the HTTP clients' own route reads it.
#include <cstdlib>

#include "proxy/proxy_state.hpp"

namespace lumora::proxy {

std::string take_no_proxy_from_environment() {
  std::string list;
  // The order the HTTP clients read them in: lower case first, an empty value counting as none.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (list.empty() && value != nullptr) list = value;
  }
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  return list;
}

}  // namespace lumora::proxy
