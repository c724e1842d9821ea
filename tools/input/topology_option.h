// SPDX-License-Identifier: Apache-2.0
// The --topology option the register commands share.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tools/input/input_file.h"
#include "tools/input/topology_file.h"
#include "tools/vocabulary/message.h"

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

}  // namespace earlyio
