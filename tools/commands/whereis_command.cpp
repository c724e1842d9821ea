// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/number.h"
#include "tools/commands/whereis_command.h"

#include <iostream>
#include <map>
#include <memory>
#include <cstdio>

#include "common/register_layouts.h"
#include "tools/registers/box_names.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/config_location.h"
#include "tools/vocabulary/input_error.h"
#include "tools/report/map_report.h"
#include "tools/report/printer.h"
#include "tools/vocabulary/message.h"
#include "tools/commands/batch_run.h"
#include "tools/commands/map_command.h"
#include "tools/simulation/simulated_platform.h"
#include "tools/input/topology_file.h"
#include "tools/input/topology_option.h"

namespace earlyio {

namespace {

constexpr uint32_t kPageMask = 0xFFFFF000;
// Bus, device, function and register.
constexpr uint32_t kConfigOffsetMask = regfield::kConfigOffset.FieldMask();

// The sockets whose translations can land on a flat address: those whose segment base, as
// the module resolves it from the host block, is at most 256 MB below it.
std::vector<uint8_t> SocketsReaching(const Topology& t, uint32_t address) {
  SimulatedPlatform platform(t);
  std::vector<uint8_t> sockets;
  uint32_t present = t.socket_present_map | t.fpga_present_map;
  for (uint32_t s = 0; s < 32; ++s) {
    if ((present >> s) & 1) {
      uint32_t base = platform.PcieAddressOf(0, static_cast<uint16_t>(s), true);
      if (address - base <= kConfigOffsetMask) {
        sockets.push_back(static_cast<uint8_t>(s));
      }
    }
  }
  return sockets;
}

// The map of one topology and socket choice, kept for the next question on the same one:
// a process that asks many questions (a test walking the whole map) translates once.
const std::vector<MapEntry>& MapFor(const Topology& t, std::optional<uint8_t> socket) {
  static std::map<std::string, std::vector<MapEntry>> cached;
  const std::string key = TopologyText(t) + " socket " + (socket ? std::to_string(*socket) : "all");
  auto found = cached.find(key);
  if (found == cached.end()) {
    if (cached.size() >= 8) {
      cached.clear();
    }
    found = cached.emplace(key, MapTopology(t, socket)).first;
  }
  return found->second;
}

std::string QueryText(const WhereisQuery& q) {
  if (q.flat) {
    return Hex(q.address, 8);
  }
  char segment[8] = "";
  if (q.segment) {
    std::snprintf(segment, sizeof segment, "%04x:", *q.segment);
  }
  return segment + Location(q.bus, q.device, q.function);
}

}  // namespace

WhereisQuery ParseWhereisQuery(const std::string& text) {
  WhereisQuery q;
  if (IsLocationText(text)) {
    ConfigLocation loc = ParseConfigLocation(text, "location");
    q.flat = false;
    q.bus = loc.bus;
    q.device = loc.device;
    q.function = loc.function;
    q.offset = loc.reg.value_or(0);
    q.segment = loc.segment;
    return q;
  }
  q.address =
      static_cast<uint32_t>(ParseNumber(text, 0xFFFFFFFF, "address", NumberKind::kHexValue));
  return q;
}

uint32_t WhereisOffset(const WhereisQuery& q) {
  return q.flat ? q.address & ~kPageMask : q.offset;
}

std::vector<MapEntry> WhereisEntries(const std::vector<MapEntry>& map, const WhereisQuery& q) {
  std::vector<MapEntry> found;
  for (const MapEntry& e : map) {
    bool there = q.flat ? e.page == (q.address & kPageMask)
                        : e.bus == q.bus && e.device == q.device && e.function == q.function;
    if (there) {
      found.push_back(e);
    }
  }
  return found;
}

WhereisOptions WhereisOptionsOf(const OptionValues& v) {
  return {.target = ParseWhereisQuery(v.Text(OptionId::kWhereisTarget)),
          .topology = v.Text(OptionId::kTopology),
          .socket = v.Number<uint8_t>(OptionId::kSocketFilter),
          .json = v.Flag(OptionId::kWhereisJson),
          .boxes = v.Numbers<uint8_t>(OptionId::kBoxFilter),
          .quiet = v.Flag(OptionId::kQuiet)};
}

int RunWhereis(const WhereisOptions& options, std::ostream& out, std::ostream& err) {
  const WhereisQuery& query = options.target;
  Topology topology;
  std::optional<uint8_t> socket = options.socket;
  const std::vector<bool> boxes = SelectedBoxes(options.boxes);
  // A location's segment is its socket's: the module gives socket N segment N.
  if (query.segment && socket && *socket != *query.segment) {
    throw InputError("the location's segment " + std::to_string(*query.segment) +
                     " is not --socket " + std::to_string(*socket) + " (socket N has segment N)");
  }
  if (query.segment && *query.segment <= 0xFF) {
    socket = static_cast<uint8_t>(*query.segment);
  }
  // A location without a segment is in segment 0, as lspci and `pcie` read it.
  if (!query.flat && !query.segment && !socket) {
    socket = 0;
  }
  topology = TopologyFor(options.topology, err, "whereis", options.quiet);
  if (socket && !options.quiet) {
    const std::string absent = AbsentSocket(topology, *socket);
    if (!absent.empty()) {
      Say(err, "whereis", "warning: " + std::string(absent));
    }
  }
  // A flat address is looked for only on the sockets whose segment can hold it.
  std::vector<MapEntry> map;
  if (query.segment && *query.segment > 0xFF) {
    // No socket has that segment: nothing there.
  } else if (socket || !query.flat) {
    map = MapFor(topology, socket);
  } else {
    for (uint8_t s : SocketsReaching(topology, query.address)) {
      const std::vector<MapEntry>& part = MapFor(topology, s);
      map.insert(map.end(), part.begin(), part.end());
    }
  }
  std::vector<MapEntry> found;
  for (const MapEntry& e : WhereisEntries(map, query)) {
    if (boxes[e.box]) {
      found.push_back(e);
    }
  }
  const WhereisReport report{QueryText(query), WhereisOffset(query), MakeMapReport(found, map)};
  if (found.empty()) {
    if (options.json) {
      PrintJson(report, out);
    }
    Say(err, "whereis",
        "no box translates to " + QueryText(query) + " without a fatal stop on this topology");
    return kExitNothingThere;
  }
  Print(report, FormOf(options.json), out);
  return kExitOk;
}

}  // namespace earlyio
