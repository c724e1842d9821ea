// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/input_error.h"

namespace earlyio {

std::string Excerpt(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string shown;
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      // A control character (a NUL from "\u0000" above all) would cut or garble the line.
      static const char kDigits[] = "0123456789abcdef";
      shown += "\\u00";
      shown += kDigits[c >> 4];
      shown += kDigits[c & 0xF];
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (text.size() > kShown) {
    shown += "...";
  }
  return shown;
}

}  // namespace earlyio
