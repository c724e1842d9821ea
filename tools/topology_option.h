// The --topology option the register commands share.
#pragma once

#include <string>

#include "tools/topology_file.h"

namespace earlyio {

// The file's topology, or the built-in default for an empty path; throws InputError.
inline Topology TopologyFor(const std::string& path) {
  return path.empty() ? DefaultTopology() : LoadTopologyFile(path);
}

constexpr const char* kTopologyHelp =
    "JSON topology file: cpu_type, instance_group_size, socket_present_map, fpga_present_map, "
    "stack_bus, segment_base, cache_enable, pcie_base, segment_table (default: two sockets, "
    "configuration base 0x80000000, cache enabled)";

}  // namespace earlyio
