// Stride tables of the width codes and the one-element copies between a caller's buffer and a
// register. The register side is reached through the platform layer; the buffer is plain memory.
#include "platform/platform.h"
#include "regaccess/copy_element.h"
#include "regaccess/records.h"

//                                         plain        FIFO         fill
const uint8_t AddressStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 0, 0, 0, 0, 1, 2, 4, 8};
const uint8_t BufferStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 1, 2, 4, 8, 0, 0, 0, 0};

void CopyElement(CopyDirection direction, uint8_t* buffer, uint32_t width, uint32_t reg) {
  if (width > WIDTH_UINT32) {
    // 8 bytes: two 32-bit accesses, the lower address first.
    CopyElement(direction, buffer, WIDTH_UINT32, reg);
    CopyElement(direction, buffer + 4, WIDTH_UINT32, reg + 4);
    return;
  }
  // The buffer is taken byte by byte, little-endian, so that an unaligned caller buffer is fine
  // and no library copy is called.
  uint32_t bytes = 1u << width;
  if (direction == CopyDirection::FromRegister) {
    uint32_t value = width == WIDTH_UINT8    ? MmioRead8(reg)
                     : width == WIDTH_UINT16 ? MmioRead16(reg)
                                             : MmioRead32(reg);
    for (uint32_t i = 0; i < bytes; ++i) {
      buffer[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return;
  }
  uint32_t value = 0;
  for (uint32_t i = bytes; i-- > 0;) {
    value = value << 8 | buffer[i];
  }
  if (width == WIDTH_UINT8) {
    MmioWrite8(reg, static_cast<uint8_t>(value));
  } else if (width == WIDTH_UINT16) {
    MmioWrite16(reg, static_cast<uint16_t>(value));
  } else {
    MmioWrite32(reg, value);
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
