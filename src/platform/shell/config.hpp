// The compiled-in shell configuration: identity, the window "main", the content security policy,
// the update plugin's settings and the permission set of the shell's own commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace lumora::platform {

// Settings of one window, from the configuration ("main") or from a page ("pip").
struct WindowOptions {
  std::string label;
  std::string url = "index.html";  // a path of our own pages, or an app://localhost/ address
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  std::optional<int> x;
  std::optional<int> y;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
};

struct PermissionGrant {
  std::vector<std::string> windows;  // exact labels
  std::string origin;                // the only origin the grant is for
  std::vector<std::string> commands;
};

// The update plugin's settings: the endpoint's URL templates and the Base64 encoding of the
// minisign public-key text packages must be signed with.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string origin;  // "app://localhost": our own pages
  std::vector<WindowOptions> windows;
  std::string csp_release;
  std::string csp_development;
  std::vector<PermissionGrant> grants;
  UpdaterConfig updater;

  // The policy this build sends with every page. Any thread.
  const std::string& csp() const;
};

// Parses the compiled-in configuration texts; an error names what is wrong. Any thread.
Result<ShellConfig> build_app_context();
// Same, from given texts (tests).
Result<ShellConfig> parse_shell_config(std::string_view shell_json,
                                       std::string_view permissions_json);

// Window options a page passed to "window.create" (unknown keys ignored, wrong types refused).
Result<WindowOptions> parse_window_options(const std::string& label, const Json& options);

// Whether a grant lets the window `label` on `origin` call the shell command. Any thread.
bool is_granted(const ShellConfig& config, std::string_view command, std::string_view label,
                std::string_view origin);

// The origin (scheme://host[:port]) of an absolute URI, or "" when it has none. Any thread.
std::string origin_of(std::string_view uri);

// The address a window loads for its url option, or an error when it is not one of our own pages.
Result<std::string> page_address(const ShellConfig& config, const std::string& url);

// A window label a page may use: 1 to 64 of A-Z a-z 0-9 - / : _. Any thread.
bool is_valid_label(std::string_view label);

}  // namespace lumora::platform
