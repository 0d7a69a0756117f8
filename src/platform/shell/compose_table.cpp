/*
 * Decides at start-up whether this process may do without the compose table, from two environment
 * variables and the LC_CTYPE locale. The decision depends on its three arguments alone; the
 * start-up function gathers them and changes the environment.
 */
#include "platform/shell/compose_table.hpp"

#include <array>
#include <clocale>
#include <cstdlib>

namespace lumora::platform {
namespace {

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

bool compose_table_in_use(std::string_view compose_file, std::string_view gtk_im_module,
                          std::string_view ctype_locale) {
  if (!compose_file.empty()) return true;
  // When set, this variable decides alone and the locale is not consulted.
  if (!gtk_im_module.empty()) return gtk_im_module.find("xim") != std::string_view::npos;
  // "ja_JP.UTF-8" is cut to "ja"; a name without a separator, such as "C", stays whole.
  std::string_view language = ctype_locale.substr(0, ctype_locale.find_first_of("_.@"));
  constexpr std::array<std::string_view, 4> kXimLanguages = {"ko", "ja", "th", "zh"};
  for (std::string_view xim : kXimLanguages)
    if (language == xim) return true;
  return false;
}

void leave_compose_table_empty_when_unused() {
  // A null locale only queries the current setting.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (compose_table_in_use(env("XCOMPOSEFILE"), env("GTK_IM_MODULE"), ctype ? ctype : "")) return;
  setenv("XCOMPOSEFILE", "/dev/null", 1);
}

}  // namespace lumora::platform
