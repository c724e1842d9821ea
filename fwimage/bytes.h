// SPDX-License-Identifier: Apache-2.0
// Byte buffers and little-endian fields, as every firmware-image structure stores them. Reads
// are bounds-checked: a field past the end of its buffer is a format error, never a stray read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <cstring>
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

// Where the first byte other than `value` stands in `data` (data.size() if none). Free space
// runs to megabytes, so it is compared a block at a time.
inline size_t FirstOtherByte(ByteView data, uint8_t value) {
  std::array<uint8_t, 256> block;
  block.fill(value);
  size_t at = 0;
  for (; at + block.size() <= data.size(); at += block.size()) {
    if (std::memcmp(data.data() + at, block.data(), block.size()) != 0) {
      break;
    }
  }
  while (at < data.size() && data[at] == value) {
    ++at;
  }
  return at;
}

inline bool AllBytes(ByteView data, uint8_t value) {
  return FirstOtherByte(data, value) == data.size();
}

}  // namespace fwimage
