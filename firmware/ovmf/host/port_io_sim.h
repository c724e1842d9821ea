// SPDX-License-Identifier: Apache-2.0
/* The test PEIM's port and memory accesses in the host build of its rounds: calls into the
 * simulated board (rounds_host.cpp) instead of single instructions. The build puts this header
 * before each round's source (-include); its guard is port_io.h's, so port_io.h itself then
 * adds nothing. */
#ifndef OVMF_PORT_IO_H
#define OVMF_PORT_IO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint8_t InPort8(uint16_t port);
uint16_t InPort16(uint16_t port);
uint32_t InPort32(uint16_t port);
void OutPort8(uint16_t port, uint8_t value);
void OutPort16(uint16_t port, uint16_t value);
void OutPort32(uint16_t port, uint32_t value);
uint32_t Load32(uint32_t address);
void Store32(uint32_t address, uint32_t value);
void Store8(uint32_t address, uint8_t value);

#ifdef __cplusplus
}
#endif

#endif /* OVMF_PORT_IO_H */
