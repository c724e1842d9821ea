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
  // Written from the last digit back into a buffer, so that the text is built once (short
  // enough to need no allocation): every JSON answer's address passes through here.
  char buffer[2 + 64];
  char* const end = buffer + sizeof buffer;
  char* at = end;
  do {
    *--at = digit_chars[value & 0xF];
    value >>= 4;
  } while ((value != 0 || end - at < digits) && at > buffer + 2);
  *--at = 'x';
  *--at = '0';
  return std::string(at, end);
}

}  // namespace hextext
