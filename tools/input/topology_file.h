// SPDX-License-Identifier: Apache-2.0
// The topology file of `earlyio csr`, `pcie` and `map`: what the host block, the PCD tokens
// and the cache enable hold on the simulated board.
#pragma once

#include <stdint.h>

#include <array>
#include <optional>
#include <string>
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

// Reads and checks a topology file; keys left out keep DefaultTopology's values, and a key
// given sets its whole value (rows and pairs it leaves out are 0). Throws InputError naming the
// file, the key and the value.
Topology LoadTopologyFile(const std::string& path);
Topology ParseTopologyText(const std::string& text, const std::string& path);

// The topology as a file that reads back to it.
std::string TopologyText(const Topology& topology);

// Values the module takes as they stand but that bend its 32-bit configuration addresses: a
// base not aligned to 1 MiB, a 256 MiB window that passes 4 GiB and wraps, a high half that
// is dropped. One line each, naming the key.
std::vector<std::string> TopologyWarnings(const Topology& topology);

}  // namespace earlyio
