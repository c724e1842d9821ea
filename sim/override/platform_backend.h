// SPDX-License-Identifier: Apache-2.0
// Simulated-board backend of the platform layer: every call goes to the current sim::Board.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

uint8_t IoRead8(uint16_t port);
uint16_t IoRead16(uint16_t port);
uint32_t IoRead32(uint16_t port);
void IoWrite8(uint16_t port, uint8_t value);
void IoWrite16(uint16_t port, uint16_t value);
void IoWrite32(uint16_t port, uint32_t value);

uint8_t MmioRead8(uint32_t address);
uint16_t MmioRead16(uint32_t address);
uint32_t MmioRead32(uint32_t address);
void MmioWrite8(uint32_t address, uint8_t value);
void MmioWrite16(uint32_t address, uint16_t value);
void MmioWrite32(uint32_t address, uint32_t value);

uint32_t ReadFlags();
void DisableInterrupts();
void EnableInterrupts();
void ReadIdtr(IdtrImage* image);
// The simulated board is IA-32: the PEI services pointer is the 4-byte word below the IDT.
constexpr uint32_t PEI_SERVICES_POINTER_SIZE = 4;

EfiStatus PeiLocatePpi(uint32_t services_pointer, const EfiGuid* guid, uint32_t instance,
                       void** descriptor, uint32_t* ppi);
uint64_t PcdPpiGet64(uint32_t ppi, uint32_t token);
uint32_t PcdPpiGetPtr(uint32_t ppi, uint32_t token);

void FatalStop(uint32_t host, const char* format, ...);
