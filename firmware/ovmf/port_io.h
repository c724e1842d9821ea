// SPDX-License-Identifier: Apache-2.0
/* Port accesses, the IDT register and memory accesses at physical addresses for the test PEIM,
 * one instruction each. (The host build of the rounds puts host/port_io_sim.h in its place.) */
#ifndef OVMF_PORT_IO_H
#define OVMF_PORT_IO_H

#include <stdint.h>

static inline uint8_t InPort8(uint16_t port) {
  uint8_t value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
static inline uint16_t InPort16(uint16_t port) {
  uint16_t value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
static inline uint32_t InPort32(uint16_t port) {
  uint32_t value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
static inline void OutPort8(uint16_t port, uint8_t value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
static inline void OutPort16(uint16_t port, uint16_t value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
static inline void OutPort32(uint16_t port, uint32_t value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

/* The IDT base from the 6-byte image SIDT stores (16-bit limit, then 32-bit base). */
static inline uint32_t IdtBase(void) {
  uint16_t image[3];
  __asm__ __volatile__("sidt %0" : "=m"(image) : : "memory");
  return (uint32_t)image[1] | (uint32_t)image[2] << 16;
}

static inline uint32_t Load32(uint32_t address) {
  return *(volatile const uint32_t*)(uintptr_t)address;
}
static inline void Store32(uint32_t address, uint32_t value) {
  *(volatile uint32_t*)(uintptr_t)address = value;
}
static inline void Store8(uint32_t address, uint8_t value) {
  *(volatile uint8_t*)(uintptr_t)address = value;
}

#endif /* OVMF_PORT_IO_H */
