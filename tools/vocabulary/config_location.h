// SPDX-License-Identifier: Apache-2.0
// A place in configuration space as lspci and setpci write it, [SSSS:]BB:DD.F[+REG]: segment,
// bus, device, function and register, every part hex, the register's 0x optional.
#pragma once

#include <stdint.h>

#include <optional>
#include <string_view>

#include "common/register_layouts.h"

namespace earlyio {

struct ConfigLocation {
  std::optional<uint32_t> segment;  // SSSS:, lspci -D's form
  uint32_t bus = 0, device = 0, function = 0;
  std::optional<uint32_t> reg;  // +REG

  // bus << 20 | device << 15 | function << 12 | register: the offset in the segment.
  uint32_t Offset() const { return regfield::cfg::Encode(bus, device, function, reg.value_or(0)); }
};

// True for text meant as a location (it holds a ':'), as against a plain number.
inline bool IsLocationText(std::string_view text) {
  return text.find(':') != std::string_view::npos;
}

// Throws InputError naming `what` and the text when it is not a location or a part is too large.
ConfigLocation ParseConfigLocation(std::string_view text, std::string_view what);

}  // namespace earlyio
