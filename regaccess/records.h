// SPDX-License-Identifier: Apache-2.0
// Address records and access widths of the register-access service: the records and width
// codes are public (earlyio/register_access.h); the masks and strides are the module's. The
// copies by width are in copy_element.h.
#pragma once

#include <stdint.h>

#include "regaccess/public_names.h"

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
