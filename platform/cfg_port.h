// SPDX-License-Identifier: Apache-2.0
// PCI configuration registers reached through the legacy ports: address port 0xCF8, data
// port 0xCFC. Each access runs with interrupts disabled and leaves port 0xCF8 and the
// interrupt flag as it found them.
#pragma once

#include <stdint.h>

// bus << 20 | device << 15 | function << 12 | register offset. Only offset bits 7:2 reach
// the address word; bit 1 picks the half of the data port for 16-bit accesses.
// The same layout is the offset into memory-mapped configuration space.
typedef uint32_t CfgAddress;

constexpr uint32_t CFG_BUS_SHIFT = 20;
constexpr uint32_t CFG_BUS_MASK = 0xFF;
constexpr uint32_t CFG_DEVICE_SHIFT = 15;
constexpr uint32_t CFG_DEVICE_MASK = 0x1F;
constexpr uint32_t CFG_FUNCTION_SHIFT = 12;
constexpr uint32_t CFG_FUNCTION_MASK = 0x7;
constexpr uint32_t CFG_REGISTER_MASK = 0xFFF;

// The address word written to port 0xCF8: enable bit 31, the offset's bus, device and function
// moved down 4 bits (bits 23:8), the offset's register bits 7:2; bits 30:24 and 1:0 are 0.
constexpr uint32_t CFG_WORD_ENABLE = 0x80000000;
constexpr uint32_t CFG_WORD_OFFSET_SHIFT = 4;
constexpr uint32_t CFG_WORD_BUS_DEVICE_FUNCTION = 0x00FFFF00;
constexpr uint32_t CFG_WORD_REGISTER = 0x000000FC;

constexpr CfgAddress MakeCfgAddress(uint32_t bus, uint32_t device, uint32_t function,
                                    uint32_t offset) {
  return bus << CFG_BUS_SHIFT | device << CFG_DEVICE_SHIFT | function << CFG_FUNCTION_SHIFT |
         offset;
}

uint16_t CfgPortRead16(CfgAddress address);
// Returns the value written.
uint16_t CfgPortWrite16(CfgAddress address, uint16_t value);
uint32_t CfgPortRead32(CfgAddress address);
// Returns the value written.
uint32_t CfgPortWrite32(CfgAddress address, uint32_t value);
