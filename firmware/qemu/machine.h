// SPDX-License-Identifier: Apache-2.0
// The harness's own reach into the machine: ports, memory, the interrupt flag, the IDT
// register and paging. Written here rather than taken from the module's platform layer, so that
// a fault in that layer (a wrong width, a wrong slot) cannot hide behind the same fault in the
// harness that checks it.
#pragma once

#include <stdint.h>

namespace machine {

constexpr uint32_t FLAGS_INTERRUPT_ENABLE = 0x200;  // EFLAGS bit 9
constexpr uint32_t CR0_PAGING = 0x80000000;
constexpr uint32_t CR4_PAGE_SIZE_EXTENSIONS = 0x10;

inline uint8_t In8(uint16_t port) {
  uint8_t value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
inline uint16_t In16(uint16_t port) {
  uint16_t value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
inline uint32_t In32(uint16_t port) {
  uint32_t value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
inline void Out8(uint16_t port, uint8_t value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
inline void Out16(uint16_t port, uint16_t value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
inline void Out32(uint16_t port, uint32_t value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// Memory by physical address (identity-mapped whether paging is on or off).
inline uint8_t Peek8(uint32_t address) {
  return *reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(address));
}
inline uint16_t Peek16(uint32_t address) {
  return *reinterpret_cast<volatile uint16_t*>(static_cast<uintptr_t>(address));
}
inline uint32_t Peek32(uint32_t address) {
  return *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address));
}
inline void Poke8(uint32_t address, uint8_t value) {
  *reinterpret_cast<volatile uint8_t*>(static_cast<uintptr_t>(address)) = value;
}
inline void Poke16(uint32_t address, uint16_t value) {
  *reinterpret_cast<volatile uint16_t*>(static_cast<uintptr_t>(address)) = value;
}
inline void Poke32(uint32_t address, uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address)) = value;
}

inline uint32_t Flags() {
  uint32_t flags;
  __asm__ __volatile__("pushfl; popl %0" : "=r"(flags) : : "memory");
  return flags;
}
inline void DisableInterrupts() {
  __asm__ __volatile__("cli" : : : "memory");
}
inline void EnableInterrupts() {
  __asm__ __volatile__("sti" : : : "memory");
}

// The base half of the IDT register.
inline uint32_t IdtBase() {
  struct __attribute__((packed)) {
    uint16_t Limit;
    uint32_t Base;
  } idtr;
  __asm__ __volatile__("sidt %0" : "=m"(idtr) : : "memory");
  return idtr.Base;
}

// Paging with the page directory at `directory`: CR4.PSE for its 4 MiB entries, then CR0.PG.
inline void EnablePaging(uint32_t directory) {
  uint32_t cr4;
  __asm__ __volatile__("movl %%cr4, %0" : "=r"(cr4));
  __asm__ __volatile__("movl %0, %%cr4" : : "r"(cr4 | CR4_PAGE_SIZE_EXTENSIONS) : "memory");
  __asm__ __volatile__("movl %0, %%cr3" : : "r"(directory) : "memory");
  uint32_t cr0;
  __asm__ __volatile__("movl %%cr0, %0" : "=r"(cr0));
  __asm__ __volatile__("movl %0, %%cr0" : : "r"(cr0 | CR0_PAGING) : "memory");
}
inline void DisablePaging() {
  uint32_t cr0;
  __asm__ __volatile__("movl %%cr0, %0" : "=r"(cr0));
  __asm__ __volatile__("movl %0, %%cr0" : : "r"(cr0 & ~CR0_PAGING) : "memory");
}
// The linear address of the last page fault.
inline uint32_t FaultAddress() {
  uint32_t cr2;
  __asm__ __volatile__("movl %%cr2, %0" : "=r"(cr2));
  return cr2;
}

}  // namespace machine
