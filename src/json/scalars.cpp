// Numbers beyond what std::from_chars reads.
#include "json/scalars.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>

namespace lumora::json {

double read_wide_float(const std::string& lexeme) {
  // Created on the first call, then shared by later ones and never freed.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // Out-of-range text still gives a value: 1e400 infinity, 1e-400 zero.
  return c_locale ? strtod_l(lexeme.c_str(), nullptr, c_locale)
                  : std::strtod(lexeme.c_str(), nullptr);
}

}  // namespace lumora::json
