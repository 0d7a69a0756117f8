// Reading the compiled-in configuration, window options and the permission check.
#include "platform/shell/config.hpp"

#include <cmath>

#include "platform/shell/embedded.hpp"

namespace lumora::platform {
namespace {

// Reads an optional member of a JSON object into out; a wrong type is an error naming the key.
Status read_bool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  // Absent and null both leave out untouched, so the default the caller put there stands. The
  // other readers follow the same rule.
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_boolean()) return Err(std::string("option ") + key + " must be a boolean");
  out = it->get<bool>();
  return Ok();
}

Status read_int(const Json& object, const char* key, std::optional<int>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_number()) return Err(std::string("option ") + key + " must be a number");
  double value = it->get<double>();
  // Checked before the conversion, because a double that does not fit an int has no defined result
  // when cast.
  if (!std::isfinite(value) || value < -1'000'000 || value > 1'000'000)
    return Err(std::string("option ") + key + " is out of range");
  // Fractions round to the nearest whole number, halves away from zero: 799.5 becomes 800.
  out = static_cast<int>(std::lround(value));
  return Ok();
}

// For fields with a default. It goes through the optional overload to share its checks, and writes
// out only if a number was present.
Status read_int(const Json& object, const char* key, int& out) {
  std::optional<int> value;
  LUMORA_TRY(read_int(object, key, value));
  if (value) out = *value;
  return Ok();
}

Status read_text(const Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_string()) return Err(std::string("option ") + key + " must be a text");
  out = it->get<std::string>();
  return Ok();
}

// Joins the pairs into one policy: [["default-src", "'self'"], ["img-src", "img:"]] becomes
// "default-src 'self'; img-src img:". An empty list gives an empty text, while null is an error.
Result<std::string> policy_text(const Json& directives) {
  if (!directives.is_array()) return Err("csp must be a list of directives");
  std::string text;
  for (const auto& entry : directives) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string())
      return Err("a csp directive must be [name, sources]");
    if (!text.empty()) text += "; ";
    text += entry[0].get<std::string>() + " " + entry[1].get<std::string>();
  }
  return text;
}

// The what argument names the list in the error text. One item of a wrong type refuses the whole
// list.
Result<std::vector<std::string>> text_list(const Json& list, const char* what) {
  if (!list.is_array()) return Err(std::string(what) + " must be a list");
  std::vector<std::string> out;
  for (const auto& item : list) {
    if (!item.is_string()) return Err(std::string(what) + " must hold texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Stops at the first error, so a configuration is returned whole or not at all. Some wrong types,
// such as a "security" that is not an object, make the JSON library throw instead;
// parse_shell_config turns that into an error too.
Result<ShellConfig> parse_config(const Json& shell, const Json& permissions) {
  ShellConfig config;
  if (!shell.is_object()) return Err("shell.json must hold an object");
  LUMORA_TRY(read_text(shell, "productName", config.product_name));
  LUMORA_TRY(read_text(shell, "version", config.version));
  LUMORA_TRY(read_text(shell, "identifier", config.identifier));
  LUMORA_TRY(read_text(shell, "origin", config.origin));
  // page_address builds on the origin, so it cannot be left out. The product name and identifier
  // may stay at their defaults.
  if (config.version.empty() || config.origin.empty())
    return Err("version and origin are required");
  const Json& windows = shell.value("windows", Json::array());
  if (!windows.is_array()) return Err("windows must be a list");
  for (const auto& window : windows) {
    // The label is tested before it is read, because operator[] on a const object requires the key
    // to exist.
    if (!window.is_object() || !window.contains("label") || !window["label"].is_string())
      return Err("every window needs a label");
    auto options = parse_window_options(window["label"].get<std::string>(), window);
    if (!options)
      return Err("window " + window["label"].get<std::string>() + ": " + options.error());
    config.windows.push_back(std::move(*options));
  }
  // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
  // of the function.
  const Json& csp = shell.value("security", Json::object()).value("csp", Json::object());
  // A missing policy arrives as null, which policy_text refuses. Both policies are required in
  // every build, though csp() hands out just one.
  auto release = policy_text(csp.value("release", Json()));
  if (!release) return Err("release " + release.error());
  auto development = policy_text(csp.value("development", Json()));
  if (!development) return Err("development " + development.error());
  config.csp_release = std::move(*release);
  config.csp_development = std::move(*development);

  const Json& updater = shell.value("updater", Json::object());
  if (!updater.is_object()) return Err("updater must be an object");
  // A missing list means no endpoints, which is not an error.
  auto endpoints = text_list(updater.value("endpoints", Json::array()), "updater endpoints");
  if (!endpoints) return Err(endpoints.error());
  config.updater.endpoints = std::move(*endpoints);
  LUMORA_TRY(read_text(updater, "pubkey", config.updater.pubkey));

  if (!permissions.is_object() || !permissions.contains("grants") ||
      !permissions["grants"].is_array())
    return Err("permissions.json must hold a list of grants");
  for (const auto& entry : permissions["grants"]) {
    if (!entry.is_object()) return Err("a grant must be an object");
    PermissionGrant grant;
    // There is no default list here: a grant that leaves out windows or commands is an error, not
    // a grant for everything.
    auto windows_list = text_list(entry.value("windows", Json()), "windows");
    if (!windows_list) return Err(windows_list.error());
    auto commands = text_list(entry.value("commands", Json()), "commands");
    if (!commands) return Err(commands.error());
    LUMORA_TRY(read_text(entry, "origin", grant.origin));
    // An empty origin would equal the empty text origin_of returns for an address it rejects, so
    // such a grant is refused.
    if (grant.origin.empty()) return Err("a grant needs an origin");
    grant.windows = std::move(*windows_list);
    grant.commands = std::move(*commands);
    config.grants.push_back(std::move(grant));
  }
  return config;
}

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}

}  // namespace

// The choice is made at compile time by LUMORA_DEV_BUILD, not by anything in the configuration.
const std::string& ShellConfig::csp() const {
#ifdef LUMORA_DEV_BUILD
  return csp_development;
#else
  return csp_release;
#endif
}

Result<ShellConfig> parse_shell_config(std::string_view shell_json,
                                       std::string_view permissions_json) {
  // Json::parse throws on malformed text, and the accessors throw on some wrong types; callers see
  // both as an ordinary error.
  try {
    return parse_config(Json::parse(shell_json), Json::parse(permissions_json));
  } catch (const std::exception& e) {
    return Err(std::string("unreadable shell configuration: ") + e.what());
  }
}

Result<ShellConfig> build_app_context() {
  auto shell = find_embedded_text("shell.json");
  auto permissions = find_embedded_text("permissions.json");
  if (!shell || !permissions) return Err("the shell configuration is not compiled in");
  return parse_shell_config(*shell, *permissions);
}

Result<WindowOptions> parse_window_options(const std::string& label, const Json& options) {
  if (!options.is_object() && !options.is_null()) return Err("window options must be an object");
  WindowOptions out;
  out.label = label;
  // Null means no options were given, so the window gets the defaults and its label.
  if (options.is_null()) return out;
  LUMORA_TRY(read_text(options, "url", out.url));
  LUMORA_TRY(read_text(options, "title", out.title));
  LUMORA_TRY(read_int(options, "width", out.width));
  LUMORA_TRY(read_int(options, "height", out.height));
  LUMORA_TRY(read_int(options, "minWidth", out.min_width));
  LUMORA_TRY(read_int(options, "minHeight", out.min_height));
  LUMORA_TRY(read_int(options, "x", out.x));
  LUMORA_TRY(read_int(options, "y", out.y));
  LUMORA_TRY(read_bool(options, "resizable", out.resizable));
  LUMORA_TRY(read_bool(options, "decorations", out.decorations));
  LUMORA_TRY(read_bool(options, "visible", out.visible));
  LUMORA_TRY(read_bool(options, "focus", out.focus));
  LUMORA_TRY(read_bool(options, "fullscreen", out.fullscreen));
  LUMORA_TRY(read_bool(options, "maximized", out.maximized));
  LUMORA_TRY(read_bool(options, "alwaysOnTop", out.always_on_top));
  LUMORA_TRY(read_bool(options, "skipTaskbar", out.skip_taskbar));
  // Tested after rounding: a width of 0.4 has become 0 and is refused, while 0.5 has become 1 and
  // passes. The minimum sizes and the position are not held to this rule.
  if (out.width < 1 || out.height < 1) return Err("window size must be positive");
  return out;
}

// One single grant must match origin, window and command together; parts of different grants do
// not add up. Texts are compared exactly, without wildcards, and when nothing matches the answer
// is no.
bool is_granted(const ShellConfig& config, std::string_view command, std::string_view label,
                std::string_view origin) {
  for (const auto& grant : config.grants) {
    if (grant.origin != origin) continue;
    bool window_matches = false;
    for (const auto& window : grant.windows) window_matches = window_matches || window == label;
    if (!window_matches) continue;
    for (const auto& granted : grant.commands)
      if (granted == command) return true;
  }
  return false;
}

std::string origin_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return "";
  // The search starts past the "://" so that its own slashes do not end the host. When none of the
  // characters is found, the whole address is the origin.
  auto host_end = uri.find_first_of("/?#", scheme_end + 3);
  std::string_view origin = uri.substr(0, host_end);
  // User information never belongs to an origin; an address that carries it is not ours.
  if (origin.find('@') != std::string_view::npos) return "";
  return std::string(origin);
}

// Takes either a full address within our origin, returned unchanged, or a relative path, which is
// put under the origin.
Result<std::string> page_address(const ShellConfig& config, const std::string& url) {
  if (url.find("://") != std::string::npos) {
    // A slash must follow the origin, so the bare origin and one followed directly by "?" or "#"
    // are refused. The size test guards the index.
    if (origin_of(url) == config.origin && url.size() > config.origin.size() &&
        url[config.origin.size()] == '/')
      return url;
    return Err("window url not allowed: " + url);
  }
  // A relative path of our own pages; a scheme such as "javascript:" or "data:" is refused.
  auto colon = url.find(':');
  auto slash = url.find('/');
  // A colon before the first slash is read as a scheme, so "data:x" is refused and "a/b:c" passes.
  // Without a slash any colon refuses, even in a query such as "list?t=1:2".
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
    return Err("window url not allowed: " + url);
  // Leading slashes are dropped so that exactly one joins origin and path: "//host/x" becomes the
  // path "host/x" under our origin, and an empty url gives the origin's root.
  std::string path = url;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return config.origin + "/" + path;
}

// Accepts 1 to 64 characters, all from the set in is_label_char.
bool is_valid_label(std::string_view label) {
  if (label.empty() || label.size() > 64) return false;
  for (char c : label)
    if (!is_label_char(c)) return false;
  return true;
}

}  // namespace lumora::platform
