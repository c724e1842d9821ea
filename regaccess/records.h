// Address records and access widths of the register-access service: the records and width
// codes are public (earlyio/register_access.h); the masks, strides and copies are the module's.
#pragma once

#include <stdint.h>

#include "earlyio/register_access.h"

constexpr uint32_t PCIE_OFFSET_MASK = 0x0FFFFFFF;

// CsrOffset bits 31:12: the part of a CSR record's first word that the translation cache
// compares.
constexpr uint32_t CSR_PAGE_MASK = 0xFFFFF000;

inline uint32_t AttributeWidth(uint32_t attribute) {
  return (attribute >> ATTRIBUTE_WIDTH_SHIFT) & ATTRIBUTE_WIDTH_MASK;
}

// How far the register address and the buffer position advance per block element.
extern const uint8_t AddressStride[WIDTH_MAXIMUM];
extern const uint8_t BufferStride[WIDTH_MAXIMUM];

// Copy one element between a caller's buffer and a register: codes 0, 1 and 2 move 1, 2 and 4
// bytes in one access; every other code moves 8 bytes as two 32-bit accesses, lower first.
void CopyFromRegister(void* buffer, uint32_t width, uint32_t reg);
void CopyToRegister(const void* buffer, uint32_t width, uint32_t reg);
