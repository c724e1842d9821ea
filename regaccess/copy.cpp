// Stride tables of the width codes and the one-element copies between a caller's buffer and a
// register. The register side is reached through the platform layer; the buffer is plain memory.
#include "platform/platform.h"
#include "regaccess/records.h"

//                                         plain        FIFO         fill
const uint8_t AddressStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 0, 0, 0, 0, 1, 2, 4, 8};
const uint8_t BufferStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 1, 2, 4, 8, 0, 0, 0, 0};

namespace {

// Little-endian buffer accesses, byte by byte, so that an unaligned caller buffer is fine and
// no library copy is called.
inline uint16_t BufferLoad16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t BufferLoad32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void BufferStore16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
inline void BufferStore32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

void CopyFromRegister(void* buffer, uint32_t width, uint32_t reg) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  switch (width) {
    case WIDTH_UINT8:
      out[0] = MmioRead8(reg);
      return;
    case WIDTH_UINT16:
      BufferStore16(out, MmioRead16(reg));
      return;
    case WIDTH_UINT32:
      BufferStore32(out, MmioRead32(reg));
      return;
    default:  // 8 bytes: two 32-bit accesses, the lower address first
      BufferStore32(out, MmioRead32(reg));
      BufferStore32(out + 4, MmioRead32(reg + 4));
      return;
  }
}

void CopyToRegister(const void* buffer, uint32_t width, uint32_t reg) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  switch (width) {
    case WIDTH_UINT8:
      MmioWrite8(reg, in[0]);
      return;
    case WIDTH_UINT16:
      MmioWrite16(reg, BufferLoad16(in));
      return;
    case WIDTH_UINT32:
      MmioWrite32(reg, BufferLoad32(in));
      return;
    default:  // 8 bytes: two 32-bit accesses, the lower address first
      MmioWrite32(reg, BufferLoad32(in));
      MmioWrite32(reg + 4, BufferLoad32(in + 4));
      return;
  }
}
