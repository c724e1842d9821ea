// SPDX-License-Identifier: Apache-2.0
// What the simulated board's host block, PCD tokens and cache enable hold: the topology the
// register commands run on, and the built-in one.
#pragma once

#include <stdint.h>

#include <array>
#include <optional>
#include <vector>

namespace earlyio {

// A 64-bit base as the host block and the segment table keep it: low half, high half.
struct BasePair {
  uint32_t low = 0;
  uint32_t high = 0;
  bool operator==(const BasePair&) const = default;
};

struct Topology {
  uint8_t cpu_type = 0;
  uint8_t instance_group_size = 0;
  uint32_t socket_present_map = 0;
  uint32_t fpga_present_map = 0;
  std::array<std::array<uint8_t, 6>, 3> stack_bus{};  // [socket][stack]
  std::array<BasePair, 2> segment_base{};             // host block segments 0 and 1
  bool cache_enable = false;
  uint64_t pcie_base = 0;  // PCD token 9
  // PCD token 10: no value is a table whose Length is 0; else entry i serves segment i.
  std::optional<std::vector<BasePair>> segment_table;
  bool operator==(const Topology&) const = default;
};

// Two sockets with six stacks each, segment bases 0x80000000 and 0x90000000, configuration
// base 0x80000000, no PCD segment table, cache enabled.
Topology DefaultTopology();

}  // namespace earlyio
