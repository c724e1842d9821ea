// SPDX-License-Identifier: Apache-2.0
// `earlyio map`: every box type, instance and functional block that translates without a
// fatal stop on a topology, with its bus, device, function and page address.
#pragma once

#include <stdint.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/input/option_values.h"
#include "tools/input/topology_file.h"
#include "tools/report/map_report.h"

namespace earlyio {

// The enumeration's bounds: every instance number, and the function table's eight functional
// block columns (the box types that accept higher blocks answer for them as for block 7).
constexpr uint32_t kMapInstances = 256;
constexpr uint32_t kMapFunctionalBlocks = 8;

// Entries in order of socket, box type, instance and functional block. Sockets: `socket`, or
// every socket of the CPU and FPGA present maps.
std::vector<MapEntry> MapTopology(const Topology& topology, std::optional<uint8_t> socket);

// The report of the entries `shown`, each with the other box types on its page among `all`.
MapReport MakeMapReport(const std::vector<MapEntry>& shown, const std::vector<MapEntry>& all);

struct MapOptions {
  static constexpr const char* kCommand = "map";  // as messages name the subcommand
  std::string topology{};                         // empty: the built-in default topology
  std::optional<uint8_t> socket{};
  bool json = false;
  std::vector<uint8_t> boxes{};  // --box: only these box types (empty: all)
  bool quiet = false;            // no warnings about the topology or the socket
};

// --box's values as a mark for each box type 0 to 255 (every one when none is given); throws
// InputError naming the value that is neither a number 0 to 255 nor a box type name.
std::vector<bool> SelectedBoxes(const std::vector<uint8_t>& boxes);

// "socket N is in neither present map (...)", or "" for a socket that a map marks present.
std::string AbsentSocket(const Topology& topology, uint8_t socket);

// The options a command line gave, read by their kinds.
MapOptions MapOptionsOf(const OptionValues& values);

int RunMap(const MapOptions& options, std::ostream& out, std::ostream& err);

}  // namespace earlyio
