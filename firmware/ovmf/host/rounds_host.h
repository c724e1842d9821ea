// SPDX-License-Identifier: Apache-2.0
// The test PEIM's rounds (host_block_round.c, pcd_round.c), compiled for the host and run on
// the simulated board set up as the PEIM found the machine under QEMU.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/trace.h"

namespace ovmf_trace {

// One byte of configuration space as the machine showed it before the rounds touched it.
struct ConfigByte {
  uint8_t bus = 0, device = 0, function = 0;
  uint32_t reg = 0;
  uint8_t value = 0;
};

struct RoundsMachine {
  uint32_t pcie_base = 0;   // segment 0's memory-mapped configuration window (PCIEXBAR)
  uint32_t host_block = 0;  // where AllocatePages put the host block
  std::vector<ConfigByte> config;
};

struct RoundsResult {
  std::vector<sim::Access> window_accesses;  // loads and stores in the configuration window
  std::string report;                        // what the rounds wrote on port 0x402
};

RoundsResult RunRounds(const RoundsMachine& machine);

}  // namespace ovmf_trace
