// SPDX-License-Identifier: Apache-2.0
/* The test PEIM's own configuration accesses through ports 0xCF8/0xCFC, independent of the
 * module's. `offset` is bus << 20 | device << 15 | function << 12 | register (below 0x100). */
#ifndef OVMF_CONFIG_PORT_H
#define OVMF_CONFIG_PORT_H

#include <stdint.h>

#define CONFIG_HOST_BRIDGE 0x00000u /* 0:0.0 */
#define CONFIG_LPC_BRIDGE 0xF8000u  /* 0:31.0 */

uint32_t ConfigRead32(uint32_t offset);
uint16_t ConfigRead16(uint32_t offset);
void ConfigWrite16(uint32_t offset, uint16_t value);

#endif /* OVMF_CONFIG_PORT_H */
