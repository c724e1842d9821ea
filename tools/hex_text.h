// Register values as the reports print them.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>

namespace earlyio {

// "0x" and `digits` lower-case hexadecimal digits, zero-padded.
inline std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

}  // namespace earlyio
