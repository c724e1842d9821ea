// SPDX-License-Identifier: Apache-2.0
// Numbers as hexadecimal text, the one formatter of the tool, the firmware-image library and the
// host-side firmware helpers: "0x", then at least `digits` digits, zero-padded.
#pragma once

#include <stdint.h>

#include <string>

namespace hextext {

enum class Case { kLower, kUpper };

inline std::string Hex(uint64_t value, int digits = 0, Case letter_case = Case::kLower) {
  const char* digit_chars = letter_case == Case::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digit_chars[value & 0xF]);
    value >>= 4;
  } while (value != 0 || static_cast<int>(text.size()) < digits);
  return "0x" + text;
}

}  // namespace hextext
