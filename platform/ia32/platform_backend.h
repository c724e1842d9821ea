// SPDX-License-Identifier: Apache-2.0
// IA-32 backend of the platform layer: every access compiles inline to the one instruction or
// volatile access it stands for.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

#define IA32_ACCESS static inline __attribute__((always_inline))

IA32_ACCESS uint8_t IoRead8(uint16_t port) {
  uint8_t value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
IA32_ACCESS uint16_t IoRead16(uint16_t port) {
  uint16_t value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
IA32_ACCESS uint32_t IoRead32(uint16_t port) {
  uint32_t value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
IA32_ACCESS void IoWrite8(uint16_t port, uint8_t value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
IA32_ACCESS void IoWrite16(uint16_t port, uint16_t value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
IA32_ACCESS void IoWrite32(uint16_t port, uint32_t value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// The empty asm statements are compiler barriers: no store is merged with, dropped for or moved
// before an earlier configuration write or load.
IA32_ACCESS uint8_t MmioRead8(uint32_t address) {
  __asm__ __volatile__("" : : : "memory");
  return *reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(address));
}
IA32_ACCESS uint16_t MmioRead16(uint32_t address) {
  __asm__ __volatile__("" : : : "memory");
  return *reinterpret_cast<volatile uint16_t*>(static_cast<uintptr_t>(address));
}
IA32_ACCESS uint32_t MmioRead32(uint32_t address) {
  __asm__ __volatile__("" : : : "memory");
  return *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address));
}
IA32_ACCESS void MmioWrite8(uint32_t address, uint8_t value) {
  __asm__ __volatile__("" : : : "memory");
  *reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(address)) = value;
}
IA32_ACCESS void MmioWrite16(uint32_t address, uint16_t value) {
  __asm__ __volatile__("" : : : "memory");
  *reinterpret_cast<volatile uint16_t*>(static_cast<uintptr_t>(address)) = value;
}
IA32_ACCESS void MmioWrite32(uint32_t address, uint32_t value) {
  __asm__ __volatile__("" : : : "memory");
  *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address)) = value;
}

IA32_ACCESS uint32_t ReadFlags() {
  uint32_t flags;
  __asm__ __volatile__("pushfl; popl %0" : "=r"(flags) : : "memory");
  return flags;
}
IA32_ACCESS void DisableInterrupts() {
  __asm__ __volatile__("cli" : : : "memory");
}
IA32_ACCESS void EnableInterrupts() {
  __asm__ __volatile__("sti" : : : "memory");
}

// The PEI services pointer is the 4-byte word just below the IDT base.
constexpr uint32_t PEI_SERVICES_POINTER_SIZE = 4;

IA32_ACCESS void ReadIdtr(IdtrImage* image) {
  __asm__ __volatile__("sidt %0" : "=m"(*image) : : "memory");
}

// PEI services table: 24-byte header, then InstallPpi, ReInstallPpi, LocatePpi.
constexpr uint32_t PEI_SERVICES_LOCATE_PPI = 24 + 2 * 4;
// PCD PPI: SetSku, Get8, Get16, Get32, Get64, GetPtr.
constexpr uint32_t PCD_PPI_GET64 = 4 * 4;
constexpr uint32_t PCD_PPI_GET_PTR = 5 * 4;

typedef EfiStatus (*PeiLocatePpiFunction)(uint32_t services_pointer, const EfiGuid* guid,
                                          uint32_t instance, void** descriptor, uint32_t* ppi);
typedef uint64_t (*PcdGet64Function)(uint32_t token);
typedef uint32_t (*PcdGetPtrFunction)(uint32_t token);

IA32_ACCESS EfiStatus PeiLocatePpi(uint32_t services_pointer, const EfiGuid* guid,
                                   uint32_t instance, void** descriptor, uint32_t* ppi) {
  uint32_t table = *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(services_pointer));
  uint32_t entry =
      *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(table + PEI_SERVICES_LOCATE_PPI));
  return reinterpret_cast<PeiLocatePpiFunction>(static_cast<uintptr_t>(entry))(
      services_pointer, guid, instance, descriptor, ppi);
}
IA32_ACCESS uint64_t PcdPpiGet64(uint32_t ppi, uint32_t token) {
  uint32_t entry = *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(ppi + PCD_PPI_GET64));
  return reinterpret_cast<PcdGet64Function>(static_cast<uintptr_t>(entry))(token);
}
IA32_ACCESS uint32_t PcdPpiGetPtr(uint32_t ppi, uint32_t token) {
  uint32_t entry =
      *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(ppi + PCD_PPI_GET_PTR));
  return reinterpret_cast<PcdGetPtrFunction>(static_cast<uintptr_t>(entry))(token);
}

// Sets a one-byte flag and waits for as long as it is non-zero: only a debugger that clears
// the flag lets it return.
void FatalStop(uint32_t host, const char* format, ...);
