// SPDX-License-Identifier: Apache-2.0
// Byte buffers and little-endian fields, as every firmware-image structure stores them. Reads
// are bounds-checked: a field past the end of its buffer is a format error, never a stray read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <string>
#include <vector>

#include "common/hex_text.h"
#include "fwimage/format_error.h"

namespace fwimage {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline void NeedBytes(ByteView data, uint64_t at, uint64_t count) {
  if (at > data.size() || count > data.size() - at) {
    throw FormatError("truncated: a field at offset " + std::to_string(at) + " runs past the end");
  }
}

inline uint64_t LeField(ByteView data, uint64_t at, unsigned count) {
  NeedBytes(data, at, count);
  uint64_t value = 0;
  for (unsigned i = 0; i < count; ++i) {
    value |= static_cast<uint64_t>(data[at + i]) << (8 * i);
  }
  return value;
}
inline uint8_t Le8(ByteView data, uint64_t at) {
  return static_cast<uint8_t>(LeField(data, at, 1));
}
inline uint16_t Le16(ByteView data, uint64_t at) {
  return static_cast<uint16_t>(LeField(data, at, 2));
}
inline uint32_t Le24(ByteView data, uint64_t at) {
  return static_cast<uint32_t>(LeField(data, at, 3));
}
inline uint32_t Le32(ByteView data, uint64_t at) {
  return static_cast<uint32_t>(LeField(data, at, 4));
}
inline uint64_t Le64(ByteView data, uint64_t at) {
  return LeField(data, at, 8);
}

inline void PutLe(uint8_t* to, uint64_t value, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    to[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

inline uint8_t Sum8(ByteView data) {
  uint8_t sum = 0;
  for (uint8_t b : data) {
    sum = static_cast<uint8_t>(sum + b);
  }
  return sum;
}

// Numbers in the library's messages: lower-case digits as the tool writes every number, at
// least `digits` of them.
inline std::string HexText(uint64_t value, int digits = 0) {
  return hextext::Hex(value, digits);
}

inline bool AllBytes(ByteView data, uint8_t value) {
  for (uint8_t b : data) {
    if (b != value) {
      return false;
    }
  }
  return true;
}

}  // namespace fwimage
