// PCI configuration registers reached through the legacy ports: address port 0xCF8, data
// port 0xCFC. Each access runs with interrupts disabled and leaves port 0xCF8 and the
// interrupt flag as it found them.
#pragma once

#include <stdint.h>

// bus << 20 | device << 15 | function << 12 | register offset. Only offset bits 7:2 reach
// the address word; bit 1 picks the half of the data port for 16-bit accesses.
typedef uint32_t CfgAddress;

constexpr CfgAddress MakeCfgAddress(uint32_t bus, uint32_t device, uint32_t function,
                                    uint32_t offset) {
  return bus << 20 | device << 15 | function << 12 | offset;
}

uint16_t CfgPortRead16(CfgAddress address);
// Returns the value written.
uint16_t CfgPortWrite16(CfgAddress address, uint16_t value);
uint32_t CfgPortRead32(CfgAddress address);
// Returns the value written.
uint32_t CfgPortWrite32(CfgAddress address, uint32_t value);
