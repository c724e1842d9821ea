// SPDX-License-Identifier: Apache-2.0
// The topology file of `earlyio csr`, `pcie` and `map`: what the host block, the PCD tokens
// and the cache enable hold on the simulated board.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/simulation/topology.h"

namespace earlyio {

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
