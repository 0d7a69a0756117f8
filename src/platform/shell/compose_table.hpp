// Xlib's compose table in this process. The player's X11 video output opens an X input method
// for each new player; under a UTF-8 locale that parses the locale's whole compose table, 10 to
// 15 ms on every play. The video window takes no keys, and GTK reads them through an input
// method of its own unless it uses XIM, so where GTK does not, the table is left empty.
#pragma once

#include <string_view>

namespace lumora::platform {

// Whether Xlib's compose table must stay as the user has it: a table already named
// (XCOMPOSEFILE), GTK told to use XIM (GTK_IM_MODULE), or, without GTK_IM_MODULE, a locale
// whose default GTK input method is XIM (Korean, Japanese, Thai, Chinese).
bool compose_table_in_use(std::string_view compose_file, std::string_view gtk_im_module,
                          std::string_view ctype_locale);

// Names an empty compose table (XCOMPOSEFILE=/dev/null) unless compose_table_in_use says the
// user's is needed. Call at start-up, after the locale is set and before any other thread runs.
void leave_compose_table_empty_when_unused();

}  // namespace lumora::platform
