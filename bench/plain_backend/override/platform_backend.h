// SPDX-License-Identifier: Apache-2.0
// Plain-memory backend of the platform layer, for benchmarks: register space is ordinary host
// memory with no trace, so a benchmark times the module and nothing else. Every memory-mapped
// access is one inline volatile access into a 4 GiB reservation where any 32-bit physical
// address is plain memory; ports are a small array; the PEI and PCD calls are answered from
// plain variables.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

#define PLAIN_ACCESS static inline __attribute__((always_inline))

// Start of the 4 GiB reservation: physical address a is PlainMemory[a]. Reserved before main and
// never moved: being const, it is loaded once per loop rather than after every store into a
// caller's buffer (which may alias anything), as the IA-32 backend's absolute addresses need
// no base at all.
extern uint8_t* const PlainMemory;
// Port space: port p is PlainPorts[p]; three spare bytes let a 32-bit access reach port 0xFFFF.
constexpr uint32_t PLAIN_PORT_COUNT = 0x10000;
extern uint8_t PlainPorts[PLAIN_PORT_COUNT + 3];

// What the PEI and PCD calls answer.
struct PlainPeiState {
  uint32_t Flags;         // EFLAGS image; bit 9 the interrupt flag
  uint32_t IdtBase;       // the word below it holds the PEI services pointer
  uint32_t PcdPpi;        // what LocatePpi hands out
  uint64_t PcieBase;      // PCD token 9
  uint32_t SegmentTable;  // PCD token 10
};
extern PlainPeiState PlainPei;

constexpr uint32_t PLAIN_PCD_TOKEN_PCIE_BASE = 9;
constexpr uint32_t PLAIN_PCD_TOKEN_SEGMENT_TABLE = 10;

template <typename T>
PLAIN_ACCESS volatile T* PlainAt(uint8_t* base, uint32_t offset) {
  return reinterpret_cast<volatile T*>(base + offset);
}

PLAIN_ACCESS uint8_t IoRead8(uint16_t port) {
  return *PlainAt<uint8_t>(PlainPorts, port);
}
PLAIN_ACCESS uint16_t IoRead16(uint16_t port) {
  return *PlainAt<uint16_t>(PlainPorts, port);
}
PLAIN_ACCESS uint32_t IoRead32(uint16_t port) {
  return *PlainAt<uint32_t>(PlainPorts, port);
}
PLAIN_ACCESS void IoWrite8(uint16_t port, uint8_t value) {
  *PlainAt<uint8_t>(PlainPorts, port) = value;
}
PLAIN_ACCESS void IoWrite16(uint16_t port, uint16_t value) {
  *PlainAt<uint16_t>(PlainPorts, port) = value;
}
PLAIN_ACCESS void IoWrite32(uint16_t port, uint32_t value) {
  *PlainAt<uint32_t>(PlainPorts, port) = value;
}

PLAIN_ACCESS uint8_t MmioRead8(uint32_t address) {
  return *PlainAt<uint8_t>(PlainMemory, address);
}
PLAIN_ACCESS uint16_t MmioRead16(uint32_t address) {
  return *PlainAt<uint16_t>(PlainMemory, address);
}
PLAIN_ACCESS uint32_t MmioRead32(uint32_t address) {
  return *PlainAt<uint32_t>(PlainMemory, address);
}
PLAIN_ACCESS void MmioWrite8(uint32_t address, uint8_t value) {
  *PlainAt<uint8_t>(PlainMemory, address) = value;
}
PLAIN_ACCESS void MmioWrite16(uint32_t address, uint16_t value) {
  *PlainAt<uint16_t>(PlainMemory, address) = value;
}
PLAIN_ACCESS void MmioWrite32(uint32_t address, uint32_t value) {
  *PlainAt<uint32_t>(PlainMemory, address) = value;
}

PLAIN_ACCESS uint32_t ReadFlags() {
  return *static_cast<volatile uint32_t*>(&PlainPei.Flags);
}
PLAIN_ACCESS void DisableInterrupts() {
  *static_cast<volatile uint32_t*>(&PlainPei.Flags) = PlainPei.Flags & ~0x200u;
}
PLAIN_ACCESS void EnableInterrupts() {
  *static_cast<volatile uint32_t*>(&PlainPei.Flags) = PlainPei.Flags | 0x200u;
}

// The plain-memory board is IA-32: the PEI services pointer is the 4-byte word below the IDT.
constexpr uint32_t PEI_SERVICES_POINTER_SIZE = 4;

PLAIN_ACCESS void ReadIdtr(IdtrImage* image) {
  image->Limit = 0x7FF;
  image->BaseLow = static_cast<uint16_t>(PlainPei.IdtBase);
  image->BaseHigh = static_cast<uint16_t>(PlainPei.IdtBase >> 16);
}

PLAIN_ACCESS EfiStatus PeiLocatePpi(uint32_t /*services_pointer*/, const EfiGuid* /*guid*/,
                                    uint32_t /*instance*/, void** /*descriptor*/, uint32_t* ppi) {
  *ppi = PlainPei.PcdPpi;
  return 0;
}
PLAIN_ACCESS uint64_t PcdPpiGet64(uint32_t /*ppi*/, uint32_t token) {
  return token == PLAIN_PCD_TOKEN_PCIE_BASE ? PlainPei.PcieBase : 0;
}
PLAIN_ACCESS uint32_t PcdPpiGetPtr(uint32_t /*ppi*/, uint32_t token) {
  return token == PLAIN_PCD_TOKEN_SEGMENT_TABLE ? PlainPei.SegmentTable : 0;
}

// Counts the stop and comes back, as under a debugger that clears the flag.
void FatalStop(uint32_t host, const char* format, ...);
