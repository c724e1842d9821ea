// SPDX-License-Identifier: Apache-2.0
// The one-element copies between a caller's buffer and a register, inline so that an access
// operation costs its access and nothing more. The register side is reached through the
// platform layer; the buffer is plain memory.
#pragma once

#include <stdint.h>

#include "platform/platform.h"
#include "regaccess/records.h"

enum class CopyDirection : uint8_t { FromRegister, ToRegister };

// The caller's buffer may sit at any address: its 16- and 32-bit elements are reached through
// these one-byte-aligned types, so no library copy is needed.
typedef uint16_t __attribute__((aligned(1), may_alias)) BufferUint16;
typedef uint32_t __attribute__((aligned(1), may_alias)) BufferUint32;

// One element of Bytes (1, 2, 4 or 8) bytes: a single access of that width, or for 8 bytes two
// 32-bit accesses, the lower address first.
template <CopyDirection Direction, uint32_t Bytes>
inline void CopyBytes(uint8_t* buffer, uint32_t reg) {
  if constexpr (Bytes == 8) {
    CopyBytes<Direction, 4>(buffer, reg);
    CopyBytes<Direction, 4>(buffer + 4, reg + 4);
  } else if constexpr (Direction == CopyDirection::FromRegister) {
    if constexpr (Bytes == 1) {
      buffer[0] = MmioRead8(reg);
    } else if constexpr (Bytes == 2) {
      *reinterpret_cast<BufferUint16*>(buffer) = MmioRead16(reg);
    } else {
      *reinterpret_cast<BufferUint32*>(buffer) = MmioRead32(reg);
    }
  } else if constexpr (Bytes == 1) {
    MmioWrite8(reg, buffer[0]);
  } else if constexpr (Bytes == 2) {
    MmioWrite16(reg, *reinterpret_cast<const BufferUint16*>(buffer));
  } else {
    MmioWrite32(reg, *reinterpret_cast<const BufferUint32*>(buffer));
  }
}

// Codes 0, 1 and 2 move 1, 2 and 4 bytes; every other code moves 8. ToRegister only reads the
// buffer.
template <CopyDirection Direction>
inline void CopyElement(uint8_t* buffer, uint32_t width, uint32_t reg) {
  switch (width) {
    case WIDTH_UINT8:
      CopyBytes<Direction, 1>(buffer, reg);
      break;
    case WIDTH_UINT16:
      CopyBytes<Direction, 2>(buffer, reg);
      break;
    case WIDTH_UINT32:
      CopyBytes<Direction, 4>(buffer, reg);
      break;
    default:
      CopyBytes<Direction, 8>(buffer, reg);
      break;
  }
}

// The copies every access operation makes, one element between a caller's buffer and a
// register: codes 0, 1 and 2 move 1, 2 and 4 bytes in one access; every other code moves 8
// bytes as two 32-bit accesses, lower first.
inline void CopyFromRegister(void* buffer, uint32_t width, uint32_t reg) {
  CopyElement<CopyDirection::FromRegister>(static_cast<uint8_t*>(buffer), width, reg);
}
inline void CopyToRegister(const void* buffer, uint32_t width, uint32_t reg) {
  // Only read through: the store direction does not write the buffer.
  CopyElement<CopyDirection::ToRegister>(const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)),
                                         width, reg);
}
