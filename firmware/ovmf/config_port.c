// SPDX-License-Identifier: Apache-2.0
#include "config_port.h"

#include "port_io.h"

// Shifting the offset right by 4 moves bus, device and function from bits 27:12 to 23:8; for
// 0:31.0 register 0x80, offset 0xF8080 becomes 0x8000F880.
#define CONFIG_ADDRESS_PORT 0xCF8u
#define CONFIG_DATA_PORT 0xCFCu

/* Enable bit 31, bus 23:16, device 15:11, function 10:8, double word 7:2. */
static void SelectConfig(uint32_t offset) {
  OutPort32(CONFIG_ADDRESS_PORT, 0x80000000u | ((offset >> 4) & 0x00FFFF00u) | (offset & 0xFCu));
}

uint32_t ConfigRead32(uint32_t offset) {
  SelectConfig(offset);
  return InPort32(CONFIG_DATA_PORT);
}

uint16_t ConfigRead16(uint32_t offset) {
  SelectConfig(offset);
  // Offset bit 1 picks which half of the double word is read: register 0x82 is read at port 0xCFE.
  return InPort16((uint16_t)(CONFIG_DATA_PORT + (offset & 2)));
}

void ConfigWrite16(uint32_t offset, uint16_t value) {
  SelectConfig(offset);
  OutPort16((uint16_t)(CONFIG_DATA_PORT + (offset & 2)), value);
}
