// Set-up of the plain-memory backend for benchmarks and their baselines.
#pragma once

#include <stdint.h>

#include "platform_backend.h"

// Reserves the 4 GiB of plain register space (pages appear, zero-filled, when first touched)
// and clears the ports and the PEI answers. Exits with a message when the reservation fails.
void PlainBackendStart();

// Fatal stops that came back since the start.
extern uint32_t PlainFatalStops;

inline void PlainPoke8(uint32_t address, uint8_t value) {
  PlainMemory[address] = value;
}
inline void PlainPoke32(uint32_t address, uint32_t value) {
  *reinterpret_cast<uint32_t*>(PlainMemory + address) = value;
}
inline uint32_t PlainPeek32(uint32_t address) {
  return *reinterpret_cast<const uint32_t*>(PlainMemory + address);
}
