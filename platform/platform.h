// SPDX-License-Identifier: Apache-2.0
// The platform layer: the only way the module touches hardware.
//
// The backend header "platform_backend.h" is picked by the build through the include path:
// platform/ia32/ for real IA-32, platform/x64/ for a PEI in long mode, sim/ for the simulated
// board. Every backend provides:
//
//   uint8_t  IoRead8(uint16_t port);        void IoWrite8(uint16_t port, uint8_t value);
//   uint16_t IoRead16(uint16_t port);       void IoWrite16(uint16_t port, uint16_t value);
//   uint32_t IoRead32(uint16_t port);       void IoWrite32(uint16_t port, uint32_t value);
//   uint8_t  MmioRead8(uint32_t address);   void MmioWrite8(uint32_t address, uint8_t value);
//   uint16_t MmioRead16(uint32_t address);  void MmioWrite16(uint32_t address, uint16_t value);
//   uint32_t MmioRead32(uint32_t address);  void MmioWrite32(uint32_t address, uint32_t value);
//   uint32_t ReadFlags();                   EFLAGS; the interrupt flag is bit 9
//   void DisableInterrupts();               void EnableInterrupts();
//   void ReadIdtr(IdtrImage* image);        limit and the base's low 32 bits
//   constexpr uint32_t PEI_SERVICES_POINTER_SIZE;  the word below the IDT base: 4 (IA-32), 8 (X64)
//   EfiStatus PeiLocatePpi(uint32_t services_pointer, const EfiGuid* guid, uint32_t instance,
//                          void** descriptor, uint32_t* ppi);
//   uint64_t PcdPpiGet64(uint32_t ppi, uint32_t token);
//   uint32_t PcdPpiGetPtr(uint32_t ppi, uint32_t token);
//   void FatalStop(uint32_t host, const char* format, ...);
//
// Addresses are 32-bit physical addresses. Each memory access is made exactly once, at exactly
// its width, in program order with the port accesses around it.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"
#include "platform_backend.h"

constexpr uint32_t FLAGS_INTERRUPT_ENABLE = 0x200;
