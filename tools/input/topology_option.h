// SPDX-License-Identifier: Apache-2.0
// The --topology option the register commands share.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tools/input/input_file.h"
#include "tools/input/topology_file.h"
#include "tools/report/message.h"

namespace earlyio {

// The file's topology, or the built-in default for an empty path; throws InputError. A loaded
// file's odd values get one warning line each on `err`, unless `quiet`.
inline Topology TopologyFor(const std::string& path, std::ostream& err, std::string_view command,
                            bool quiet) {
  if (path.empty()) {
    return DefaultTopology();
  }
  Topology topology = LoadTopologyFile(path);
  for (const std::string& warning :
       quiet ? std::vector<std::string>() : TopologyWarnings(topology)) {
    Say(err, command, "warning: " + InputName(path) + ": " + warning);
  }
  return topology;
}

constexpr const char* kTopologyHelp =
    "JSON topology file: cpu_type, instance_group_size, socket_present_map, fpga_present_map, "
    "stack_bus, segment_base, cache_enable, pcie_base, segment_table (default: two sockets, "
    "configuration base 0x80000000, cache enabled)";

}  // namespace earlyio
