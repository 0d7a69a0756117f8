/*
 * Checks when compose_table_in_use says the table is needed, given a compose file, a GTK input
 * module and a locale.
 */
#include "platform/shell/compose_table.hpp"

#include <gtest/gtest.h>

namespace lumora::platform {
namespace {

TEST(ComposeTable, KeptWhereXlibsInputMethodMayReadKeys) {
  struct Case {
    std::string_view compose_file, gtk_im_module, locale;
    bool in_use;
  };
  // A compose file or "xim" anywhere in the module list is enough. Another module overrides the
  // locale, and the locale's language counts as a whole word: "ko" matches, "kok_IN" does not.
  const Case cases[] = {
      {"", "", "es_ES.UTF-8", false},
      {"", "", "C.UTF-8", false},
      {"", "ibus", "ja_JP.UTF-8", false},
      {"", "gtk-im-context-simple", "ko_KR.UTF-8", false},
      {"/home/u/.XCompose", "", "es_ES.UTF-8", true},
      {"", "xim", "es_ES.UTF-8", true},
      {"", "ibus:xim", "en_US.UTF-8", true},
      {"", "", "ja_JP.UTF-8", true},
      {"", "", "zh_CN.UTF-8", true},
      {"", "", "th_TH.UTF-8", true},
      {"", "", "ko_KR.UTF-8", true},
      {"", "", "ko", true},
      {"", "", "kok_IN.UTF-8", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compose_table_in_use(c.compose_file, c.gtk_im_module, c.locale), c.in_use)
        << c.compose_file << " | " << c.gtk_im_module << " | " << c.locale;
}

}  // namespace
}  // namespace lumora::platform
