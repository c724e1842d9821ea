// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/input_error.h"

namespace earlyio {

std::string Escaped(std::string_view text) {
  std::string shown;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      // A control character (a NUL from "\u0000" above all) would cut or garble the line.
      static const char kDigits[] = "0123456789abcdef";
      shown += "\\u00";
      shown += kDigits[c >> 4];
      shown += kDigits[c & 0xF];
    } else {
      shown += ch;
    }
  }
  return shown;
}

std::string Excerpt(std::string_view text) {
  constexpr size_t kShown = 40;
  return text.size() > kShown ? Escaped(text.substr(0, kShown)) + "..." : Escaped(text);
}

}  // namespace earlyio
