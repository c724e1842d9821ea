// SPDX-License-Identifier: Apache-2.0
// x86-64 backend of the platform layer, for a PEI that runs in long mode: every access compiles
// inline to the one instruction or volatile access it stands for. Addresses stay 32-bit
// physical addresses, zero-extended: the host block, the segment tables, the PEI services
// pointer, the services table and the PCD PPI lie below 4 GiB.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

#define X64_ACCESS static inline __attribute__((always_inline))
// The UEFI calling convention of X64 (EFIAPI): arguments in RCX, RDX, R8, R9, then the stack.
#define X64_EFIAPI __attribute__((ms_abi))

X64_ACCESS uint8_t IoRead8(uint16_t port) {
  uint8_t value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
X64_ACCESS uint16_t IoRead16(uint16_t port) {
  uint16_t value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
X64_ACCESS uint32_t IoRead32(uint16_t port) {
  uint32_t value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
X64_ACCESS void IoWrite8(uint16_t port, uint8_t value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
X64_ACCESS void IoWrite16(uint16_t port, uint16_t value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
X64_ACCESS void IoWrite32(uint16_t port, uint32_t value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// The empty asm statements are compiler barriers, as in the IA-32 backend.
X64_ACCESS uint8_t MmioRead8(uint32_t address) {
  __asm__ __volatile__("" : : : "memory");
  return *reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(address));
}
X64_ACCESS uint16_t MmioRead16(uint32_t address) {
  __asm__ __volatile__("" : : : "memory");
  return *reinterpret_cast<volatile uint16_t*>(static_cast<uintptr_t>(address));
}
X64_ACCESS uint32_t MmioRead32(uint32_t address) {
  __asm__ __volatile__("" : : : "memory");
  return *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address));
}
X64_ACCESS void MmioWrite8(uint32_t address, uint8_t value) {
  __asm__ __volatile__("" : : : "memory");
  *reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(address)) = value;
}
X64_ACCESS void MmioWrite16(uint32_t address, uint16_t value) {
  __asm__ __volatile__("" : : : "memory");
  *reinterpret_cast<volatile uint16_t*>(static_cast<uintptr_t>(address)) = value;
}
X64_ACCESS void MmioWrite32(uint32_t address, uint32_t value) {
  __asm__ __volatile__("" : : : "memory");
  *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address)) = value;
}

// RFLAGS' low half: the interrupt flag is bit 9, as in EFLAGS.
X64_ACCESS uint32_t ReadFlags() {
  uint64_t flags;
  __asm__ __volatile__("pushfq; popq %0" : "=r"(flags) : : "memory");
  return static_cast<uint32_t>(flags);
}
X64_ACCESS void DisableInterrupts() {
  __asm__ __volatile__("cli" : : : "memory");
}
X64_ACCESS void EnableInterrupts() {
  __asm__ __volatile__("sti" : : : "memory");
}

#include "platform/x64/pei_calls.h"
