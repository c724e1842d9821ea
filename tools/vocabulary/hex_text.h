// SPDX-License-Identifier: Apache-2.0
// Register values as the reports print them.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>

#include "common/hex_text.h"

namespace earlyio {

// "0x" and `digits` lower-case hexadecimal digits, zero-padded.
using hextext::Hex;

// Bus, device and function as lspci writes them: "10:08.3", hexadecimal.
inline std::string Location(uint32_t bus, uint32_t device, uint32_t function) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x.%x", bus, device, function);
  return text;
}

// The same with its segment as lspci -D writes it ("0001:90:08.3") outside segment 0, where
// the bare form would name segment 0's function when fed back to whereis or pcie.
inline std::string Location(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  char text[8] = "";
  if (segment != 0) {
    std::snprintf(text, sizeof text, "%04x:", segment & 0xFFFF);
  }
  return text + Location(bus, device, function);
}

}  // namespace earlyio
