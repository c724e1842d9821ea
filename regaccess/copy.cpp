// Stride tables of the width codes and the one-element copies between a caller's buffer and a
// register. The register side is reached through the platform layer; the buffer is plain memory.
#include "platform/platform.h"
#include "regaccess/copy_element.h"
#include "regaccess/records.h"

//                                         plain        FIFO         fill
const uint8_t AddressStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 0, 0, 0, 0, 1, 2, 4, 8};
const uint8_t BufferStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 1, 2, 4, 8, 0, 0, 0, 0};

namespace {

// The caller's buffer may sit at any address: its 16- and 32-bit elements are reached through
// these one-byte-aligned types, so no library copy is needed.
typedef uint16_t __attribute__((aligned(1), may_alias)) BufferUint16;
typedef uint32_t __attribute__((aligned(1), may_alias)) BufferUint32;

}  // namespace

void CopyElement(CopyDirection direction, uint8_t* buffer, uint32_t width, uint32_t reg) {
  if (width > WIDTH_UINT32) {
    // 8 bytes: two 32-bit accesses, the lower address first.
    CopyElement(direction, buffer, WIDTH_UINT32, reg);
    CopyElement(direction, buffer + 4, WIDTH_UINT32, reg + 4);
    return;
  }
  if (direction == CopyDirection::FromRegister) {
    if (width == WIDTH_UINT8) {
      buffer[0] = MmioRead8(reg);
    } else if (width == WIDTH_UINT16) {
      *reinterpret_cast<BufferUint16*>(buffer) = MmioRead16(reg);
    } else {
      *reinterpret_cast<BufferUint32*>(buffer) = MmioRead32(reg);
    }
  } else if (width == WIDTH_UINT8) {
    MmioWrite8(reg, buffer[0]);
  } else if (width == WIDTH_UINT16) {
    MmioWrite16(reg, *reinterpret_cast<const BufferUint16*>(buffer));
  } else {
    MmioWrite32(reg, *reinterpret_cast<const BufferUint32*>(buffer));
  }
}

void CopyFromRegister(void* buffer, uint32_t width, uint32_t reg) {
  CopyElement(CopyDirection::FromRegister, static_cast<uint8_t*>(buffer), width, reg);
}

void CopyToRegister(const void* buffer, uint32_t width, uint32_t reg) {
  // Only read through: the store direction does not write the buffer.
  CopyElement(CopyDirection::ToRegister, const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)),
              width, reg);
}
