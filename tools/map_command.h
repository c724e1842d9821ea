// `earlyio map`: every box type, instance and functional block that translates without a
// fatal stop on a topology, with its bus, device, function and page address.
#pragma once

#include <stdint.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/topology_file.h"

namespace earlyio {

// The enumeration's bounds: every instance number, and the function table's eight functional
// block columns (the box types that accept higher blocks answer for them as for block 7).
constexpr uint32_t kMapInstances = 256;
constexpr uint32_t kMapFunctionalBlocks = 8;

struct MapEntry {
  uint8_t socket, box, instance, fb;
  uint8_t bus, device, function;
  uint32_t page;  // flat address of register 0
};

// Entries in order of socket, box type, instance and functional block. Sockets: `socket`, or
// every socket of the CPU and FPGA present maps.
std::vector<MapEntry> MapTopology(const Topology& topology, std::optional<uint8_t> socket);

struct MapOptions {
  std::string topology;  // empty: the built-in default topology
  std::optional<std::string> socket;
  bool json = false;
};

int RunMap(const MapOptions& options, std::ostream& out, std::ostream& err);

}  // namespace earlyio
