// SPDX-License-Identifier: Apache-2.0
// Set-up of the plain-memory backend for benchmarks and their baselines.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// Clears the ports and the PEI answers. The 4 GiB of plain register space is reserved before
// main (pages appear, zero-filled, when first touched); a failed reservation exits with a
// message.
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
