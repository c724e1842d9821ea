// SPDX-License-Identifier: Apache-2.0
// GUIDs as firmware images store them: the first three fields little-endian, the last eight
// bytes as they stand. Text form: 8-4-4-4-12 hexadecimal digits, upper case.
#pragma once

#include <stdint.h>

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "fwimage/bytes.h"

namespace fwimage {

struct Guid {
  std::array<uint8_t, 16> bytes{};

  auto operator<=>(const Guid&) const = default;

  std::string Text() const;
  static std::optional<Guid> FromText(std::string_view text);
  static Guid At(ByteView data, uint64_t at);
  void Store(uint8_t* to) const;
  bool AllBytes(uint8_t value) const;
};

// A GUID known to the library, written in its text form; the text is checked when compiled.
Guid KnownGuid(std::string_view text);

}  // namespace fwimage
