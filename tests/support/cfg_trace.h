// SPDX-License-Identifier: Apache-2.0
// Expected traces of configuration-port accesses, shared by the tests that make them.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <vector>

#include "sim/trace.h"

namespace cfgtrace {

using Trace = std::vector<sim::Access>;

inline Trace Join(std::initializer_list<Trace> parts) {
  Trace all;
  for (const Trace& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// One primitive: interrupts off, 0xCF8 saved and aimed at the register, the data access,
// 0xCF8 put back, the interrupt flag put back (disabling again when it was clear).
inline Trace CfgAccess(uint32_t word, const sim::Access& data, uint32_t previous_cf8 = 0,
                       bool interrupts_enabled = false) {
  return {sim::IrqDisable(),
          sim::In(0xCF8, 32, previous_cf8),
          sim::Out(0xCF8, 32, word),
          data,
          sim::Out(0xCF8, 32, previous_cf8),
          interrupts_enabled ? sim::IrqEnable() : sim::IrqDisable()};
}

}  // namespace cfgtrace
