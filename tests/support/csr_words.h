// SPDX-License-Identifier: Apache-2.0
// A CsrAddress's first two words written out from the record's layout with literal shifts, so
// that the tool's tests do not build their requests with the encoder they check.
#pragma once

#include <stdint.h>

namespace csrtest {

// Box type 31:24, functional block 23:16, size code 14:13, register offset 11:0.
constexpr uint32_t CsrOffsetWord(uint32_t box, uint32_t fb, uint32_t size_code, uint32_t offset) {
  return box << 24 | fb << 16 | size_code << 13 | offset;
}
// BoxInstance 7:0, SocketId 15:8, Reserved 31:16.
constexpr uint32_t CsrLocationWord(uint32_t instance, uint32_t socket, uint32_t reserved) {
  return instance | socket << 8 | reserved << 16;
}

}  // namespace csrtest
