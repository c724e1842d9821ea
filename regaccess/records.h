// Address records and access widths of the register-access service.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Names a register in PCI Express memory-mapped configuration space of one segment.
struct PcieAddress {
  uint32_t Offset;     // bits 27:0 bus << 20 | device << 15 | function << 12 | register
  uint16_t Segment;    // selects the segment's configuration base
  uint16_t Count;      // elements of a block transfer
  uint32_t Attribute;  // bits 11:8 access width code
  uint32_t Host;       // host block address, or 0
};
static_assert(sizeof(PcieAddress) == 16);
static_assert(offsetof(PcieAddress, Offset) == 0x0);
static_assert(offsetof(PcieAddress, Segment) == 0x4);
static_assert(offsetof(PcieAddress, Count) == 0x6);
static_assert(offsetof(PcieAddress, Attribute) == 0x8);
static_assert(offsetof(PcieAddress, Host) == 0xC);

// Names a CPU control/status register by box, instance, functional block and socket.
struct CsrAddress {
  uint32_t CsrOffset;  // box type 31:24, functional block 23:16, size 14:13, register 11:0
  uint8_t BoxInstance;
  uint8_t SocketId;
  uint16_t Reserved;
  uint32_t Attribute;  // bits 11:8 access width code, rewritten from the size by translation
  uint32_t Host;       // host block address
};
static_assert(sizeof(CsrAddress) == 16);
static_assert(offsetof(CsrAddress, CsrOffset) == 0x0);
static_assert(offsetof(CsrAddress, BoxInstance) == 0x4);
static_assert(offsetof(CsrAddress, SocketId) == 0x5);
static_assert(offsetof(CsrAddress, Reserved) == 0x6);
static_assert(offsetof(CsrAddress, Attribute) == 0x8);
static_assert(offsetof(CsrAddress, Host) == 0xC);

constexpr uint32_t PCIE_OFFSET_MASK = 0x0FFFFFFF;

// CsrOffset fields.
constexpr uint32_t CSR_REGISTER_OFFSET_MASK = 0x00000FFF;
constexpr uint32_t CSR_PAGE_MASK = 0xFFFFF000;
constexpr uint32_t CSR_SIZE_SHIFT = 13;
constexpr uint32_t CSR_SIZE_MASK = 0x3;
constexpr uint32_t CSR_FUNCTIONAL_BLOCK_SHIFT = 16;
constexpr uint32_t CSR_BOX_TYPE_SHIFT = 24;

// Attribute bits 11:8: the access width code.
constexpr uint32_t ATTRIBUTE_WIDTH_SHIFT = 8;
constexpr uint32_t ATTRIBUTE_WIDTH_MASK = 0xF;

inline uint32_t AttributeWidth(uint32_t attribute) {
  return (attribute >> ATTRIBUTE_WIDTH_SHIFT) & ATTRIBUTE_WIDTH_MASK;
}

// Access width codes: bits 1:0 the element size (1 << code & 3), bits 3:2 the kind.
enum AccessWidth : uint32_t {
  WIDTH_UINT8 = 0,
  WIDTH_UINT16 = 1,
  WIDTH_UINT32 = 2,
  WIDTH_UINT64 = 3,
  WIDTH_FIFO_UINT8 = 4,
  WIDTH_FIFO_UINT16 = 5,
  WIDTH_FIFO_UINT32 = 6,
  WIDTH_FIFO_UINT64 = 7,
  WIDTH_FILL_UINT8 = 8,
  WIDTH_FILL_UINT16 = 9,
  WIDTH_FILL_UINT32 = 10,
  WIDTH_FILL_UINT64 = 11,
  WIDTH_MAXIMUM = 12,
};

// How far the register address and the buffer position advance per block element.
extern const uint8_t AddressStride[WIDTH_MAXIMUM];
extern const uint8_t BufferStride[WIDTH_MAXIMUM];

// Copy one element between a caller's buffer and a register: codes 0, 1 and 2 move 1, 2 and 4
// bytes in one access; every other code moves 8 bytes as two 32-bit accesses, lower first.
void CopyFromRegister(void* buffer, uint32_t width, uint32_t reg);
void CopyToRegister(const void* buffer, uint32_t width, uint32_t reg);
