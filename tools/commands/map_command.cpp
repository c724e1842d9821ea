// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/number.h"
#include "tools/commands/map_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "regaccess/box_lookup.h"
#include "regaccess/host_block.h"
#include "tools/registers/box_names.h"
#include "tools/commands/csr_command.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/input_error.h"
#include "tools/report/map_report.h"
#include "tools/report/printer.h"
#include "tools/vocabulary/message.h"
#include "tools/simulation/simulated_platform.h"
#include "tools/input/topology_option.h"

namespace earlyio {

namespace {

// Every enumerated offset uses this size code and register offset 0, so entries differ only by
// socket, box type, instance and functional block.
constexpr uint32_t kMapSizeCode = 2;  // 32-bit; the size does not move the page

// Whether the translation read a StackBus byte of the socket's row.
bool ReadStackBus(const std::vector<sim::Access>& trace, uint8_t socket) {
  // The socket's StackBus bytes start here and span TOPOLOGY_STACKS_PER_SOCKET bytes. Only loads
  // in that half-open range count; stores and other bytes are ignored.
  uint32_t row = kHostBlockAddress + HOST_CSR_TOPOLOGY + TOPOLOGY_STACK_BUS +
                 TOPOLOGY_STACKS_PER_SOCKET * socket;
  return std::any_of(trace.begin(), trace.end(), [&](const sim::Access& a) {
    return a.op == sim::Op::Load && a.address >= row &&
           a.address < row + TOPOLOGY_STACKS_PER_SOCKET;
  });
}

// Equal bounds give one number, as 4 and 4 give "4"; otherwise the bounds are joined with a dash,
// as 4 and 7 give "4-7".
std::string InstanceRange(uint32_t first, uint32_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Which box types and instances reach each page of each socket.
using PageSharers = std::map<std::pair<uint8_t, uint32_t>, std::map<uint8_t, std::set<uint32_t>>>;

// Entries are keyed by socket and page, then by box type. The sets drop duplicate instances and
// keep them ascending, which the range building in SharersOtherThan relies on.
PageSharers SharersOf(const std::vector<MapEntry>& entries) {
  PageSharers sharers;
  for (const MapEntry& e : entries) {
    sharers[{e.socket, e.page}][e.box].insert(e.instance);
  }
  return sharers;
}

// The other box types on the page, with their instances as ranges.
std::vector<SharerRange> SharersOtherThan(const PageSharers& sharers, uint8_t socket, uint8_t box,
                                          uint32_t page) {
  std::vector<SharerRange> others;
  auto found = sharers.find({socket, page});
  if (found == sharers.end()) {
    return others;
  }
  for (const auto& [other, instances] : found->second) {
    if (other == box) {
      continue;
    }
    std::string text, brief;
    int ranges = 0;
    // Collapses runs of consecutive instances. The set {0,1,2,5,7,8} gives "0-2, 5, 7-8", and
    // `brief` is captured once the third range is written.
    for (auto it = instances.begin(); it != instances.end();) {
      uint32_t first = *it, last = *it;
      while (++it != instances.end() && *it == last + 1) {
        last = *it;
      }
      text += (text.empty() ? "" : ", ") + InstanceRange(first, last);
      if (++ranges == 3) {
        brief = text;
      }
    }
    // With four or more ranges, `brief` keeps the first three and adds the count of instances, not
    // ranges. For example, "0-2, 5, 7-8, ... (9 instances)". With three or fewer, `brief` is the
    // full text.
    if (ranges > 3) {
      brief += ", ... (" + std::to_string(instances.size()) + " instances)";
    } else {
      brief = text;
    }
    others.push_back({other, text, brief});
  }
  return others;
}

}  // namespace

// Sharers come from `all`, so a page still lists box types that the --box filter hides from
// `shown`.
MapReport MakeMapReport(const std::vector<MapEntry>& shown, const std::vector<MapEntry>& all) {
  const PageSharers sharers = SharersOf(all);
  MapReport report;
  for (const MapEntry& e : shown) {
    report.lines.push_back({e, SharersOtherThan(sharers, e.socket, e.box, e.page)});
  }
  return report;
}

std::vector<MapEntry> MapTopology(const Topology& topology, std::optional<uint8_t> socket) {
  SimulatedPlatform platform(topology);
  // Every request names another page; with the cache off none can be answered from the
  // cache words' first contents either.
  platform.SetCacheEnable(false);
  std::vector<uint8_t> sockets;
  if (socket) {
    sockets.push_back(*socket);
  } else {
    // Both present maps are combined, so FPGA sockets are enumerated alongside CPU sockets. Only
    // bits 0 to 31 can name a socket.
    uint32_t present = topology.socket_present_map | topology.fpga_present_map;
    for (uint32_t s = 0; s < 32; ++s) {
      if (present & (1u << s)) {
        sockets.push_back(static_cast<uint8_t>(s));
      }
    }
  }
  // The trace shows which topology bytes each translation read.
  sim::Board& board = platform.board();
  // Tracing is switched on once. The records and trace are cleared before each translation, so
  // ReadStackBus sees only that translation's loads.
  board.tracing = true;
  std::vector<MapEntry> entries;
  for (uint8_t s : sockets) {
    for (uint32_t box = 0; box < BOX_TYPE_COUNT; ++box) {
      for (uint32_t instance = 0; instance < kMapInstances; ++instance) {
        for (uint32_t fb = 0; fb < kMapFunctionalBlocks; ++fb) {
          platform.ClearRecords();
          board.trace.clear();
          CsrAnswer a = platform.TranslateCsr(
              MakeCsrOffset(static_cast<uint8_t>(box), static_cast<uint8_t>(fb), kMapSizeCode, 0),
              MakeCsrLocation(static_cast<uint8_t>(instance), static_cast<uint8_t>(s), 0));
          // A combination is kept only when board.fatal_stops is empty after its translation. The
          // last field is true when the translation read none of the socket's StackBus bytes.
          if (board.fatal_stops.empty()) {
            entries.push_back(MapEntry{s, static_cast<uint8_t>(box), static_cast<uint8_t>(instance),
                                       static_cast<uint8_t>(fb), static_cast<uint8_t>(a.bus),
                                       static_cast<uint8_t>(a.device),
                                       static_cast<uint8_t>(a.function), a.address,
                                       !ReadStackBus(board.trace, s)});
          }
        }
      }
    }
  }
  return entries;
}

std::vector<bool> SelectedBoxes(const std::vector<uint8_t>& boxes) {
  // There are 256 slots so that any uint8_t box type indexes the vector. Every slot starts true
  // when no box is given, and false otherwise.
  std::vector<bool> shown(256, boxes.empty());
  for (uint8_t box : boxes) {
    shown[box] = true;
  }
  return shown;
}

std::string AbsentSocket(const Topology& topology, uint8_t socket) {
  const uint32_t present = topology.socket_present_map | topology.fpga_present_map;
  // The `socket < 32` test keeps the shift within a 32-bit value. Any socket from 32 to 255 is
  // always reported absent.
  if (socket < 32 && (present & (1u << socket)) != 0) {
    return "";
  }
  return "socket " + std::to_string(socket) + " is in neither present map (socket_present_map " +
         Hex(topology.socket_present_map, 8) + ", fpga_present_map " +
         Hex(topology.fpga_present_map, 8) + ")";
}

MapOptions MapOptionsOf(const OptionValues& v) {
  return {.topology = v.Text(OptionId::kTopology),
          .socket = v.Number<uint8_t>(OptionId::kSocketFilter),
          .json = v.Flag(OptionId::kMapJson),
          .boxes = v.Numbers<uint8_t>(OptionId::kBoxFilter),
          .quiet = v.Flag(OptionId::kQuiet)};
}

int RunMap(const MapOptions& options, std::ostream& out, std::ostream& err) {
  Topology topology;
  const std::optional<uint8_t> socket = options.socket;
  const std::vector<bool> shown = SelectedBoxes(options.boxes);
  // The topology is read before enumeration. Any warnings it gives are subject to --quiet in the
  // same way as the socket warning.
  topology = TopologyFor(options.topology, err, "map", options.quiet);
  std::vector<MapEntry> all = MapTopology(topology, socket);
  std::vector<MapEntry> entries;
  // Filtering happens after the full enumeration, because MakeMapReport needs the unfiltered list
  // to find every page sharer.
  for (const MapEntry& e : all) {
    if (shown[e.box]) {
      entries.push_back(e);
    }
  }
  // A socket that neither map marks present: a warning, whatever the module translates on it.
  const std::string absent = socket ? AbsentSocket(topology, *socket) : "";
  if (!absent.empty() && !options.quiet) {
    Say(err, "map", "warning: " + absent);
  }
  Print(MakeMapReport(entries, all), FormOf(options.json), out);
  // An empty selection still prints an empty report to `out` before returning kExitNothingThere.
  if (entries.empty()) {
    // The warning, when it is given, says why: one line on stderr either way.
    if (absent.empty() || options.quiet) {
      Say(err, "map", "no box translates without a fatal stop in this selection");
    }
    return kExitNothingThere;
  }
  return kExitOk;
}

}  // namespace earlyio
