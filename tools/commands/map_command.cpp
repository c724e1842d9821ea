// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/exit_status.h"
#include "tools/input/number.h"
#include "tools/commands/map_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "regaccess/box_lookup.h"
#include "regaccess/host_block.h"
#include "tools/report/box_names.h"
#include "tools/commands/csr_command.h"
#include "tools/report/hex_text.h"
#include "tools/input/input_error.h"
#include "tools/report/json_out.h"
#include "tools/report/message.h"
#include "tools/commands/simulated_platform.h"
#include "tools/input/topology_option.h"

namespace earlyio {

namespace {

constexpr uint32_t kMapSizeCode = 2;  // 32-bit; the size does not move the page

// A run of functional blocks of one instance that land on the same function and page.
struct BlockRun {
  uint32_t fb_first, fb_last;
  uint32_t bus, device, function, page;
  bool refused;
  bool operator==(const BlockRun&) const = default;
};

std::string Range(uint32_t first, uint32_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Whether the translation read a StackBus byte of the socket's row.
bool ReadStackBus(const std::vector<sim::Access>& trace, uint8_t socket) {
  uint32_t row = kHostBlockAddress + HOST_CSR_TOPOLOGY + TOPOLOGY_STACK_BUS +
                 TOPOLOGY_STACKS_PER_SOCKET * socket;
  return std::any_of(trace.begin(), trace.end(), [&](const sim::Access& a) {
    return a.op == sim::Op::Load && a.address >= row &&
           a.address < row + TOPOLOGY_STACKS_PER_SOCKET;
  });
}

// Which box types and instances reach each page of each socket.
using PageSharers = std::map<std::pair<uint8_t, uint32_t>, std::map<uint8_t, std::set<uint32_t>>>;

PageSharers SharersOf(const std::vector<MapEntry>& entries) {
  PageSharers sharers;
  for (const MapEntry& e : entries) {
    sharers[{e.socket, e.page}][e.box].insert(e.instance);
  }
  return sharers;
}

struct SharerRange {
  uint8_t box;
  std::string instances;  // "0-1, 3"
  std::string brief;      // at most three ranges, then the count: "0-1, 3, 5-6, ... (85)"
};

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
    for (auto it = instances.begin(); it != instances.end();) {
      uint32_t first = *it, last = *it;
      while (++it != instances.end() && *it == last + 1) {
        last = *it;
      }
      text += (text.empty() ? "" : ", ") + Range(first, last);
      if (++ranges == 3) {
        brief = text;
      }
    }
    if (ranges > 3) {
      brief += ", ... (" + std::to_string(instances.size()) + " instances)";
    } else {
      brief = text;
    }
    others.push_back({other, text, brief});
  }
  return others;
}

// What follows a line: the box types it shares its page with, and a refusal.
std::string MapMarks(const PageSharers& sharers, uint8_t socket, uint8_t box, uint32_t page,
                     bool refused) {
  std::string marks;
  for (const SharerRange& other : SharersOtherThan(sharers, socket, box, page)) {
    marks += (marks.empty() ? "  also " : "; ") + BoxName(other.box) + " " + other.brief;
  }
  if (refused) {
    marks += "  refused: bus lookup answered without a stack bus";
  }
  return marks;
}

// The readable table of one box type's entries [begin, end): instances whose block runs are
// all alike share a line.
void PrintBox(const MapEntry* begin, const MapEntry* end, const PageSharers& sharers,
              std::ostream& out) {
  std::vector<std::pair<uint32_t, std::vector<BlockRun>>> instances;
  for (const MapEntry* e = begin; e != end; ++e) {
    if (instances.empty() || instances.back().first != e->instance) {
      instances.push_back({e->instance, {}});
    }
    std::vector<BlockRun>& runs = instances.back().second;
    BlockRun run{e->fb, e->fb, e->bus, e->device, e->function, e->page, e->refused};
    if (!runs.empty() && runs.back().fb_last + 1 == e->fb && runs.back().bus == e->bus &&
        runs.back().device == e->device && runs.back().function == e->function &&
        runs.back().page == e->page && runs.back().refused == e->refused) {
      runs.back().fb_last = e->fb;
    } else {
      runs.push_back(run);
    }
  }
  out << "  " << BoxName(begin->box) << " (box type " << int(begin->box) << ")\n";
  out << "    instance  fb    bus:dev.fn  page\n";
  for (size_t i = 0; i < instances.size();) {
    size_t j = i + 1;
    while (j < instances.size() && instances[j].first == instances[j - 1].first + 1 &&
           instances[j].second == instances[i].second) {
      ++j;
    }
    for (const BlockRun& run : instances[i].second) {
      char line[96];
      std::snprintf(line, sizeof line, "    %-9s %-5s %02x:%02x.%x     0x%08x",
                    Range(instances[i].first, instances[j - 1].first).c_str(),
                    Range(run.fb_first, run.fb_last).c_str(), run.bus, run.device, run.function,
                    run.page);
      out << line << MapMarks(sharers, begin->socket, begin->box, run.page, run.refused) << "\n";
    }
    i = j;
  }
}

}  // namespace

void PrintMapText(const std::vector<MapEntry>& entries, const std::vector<MapEntry>& all,
                  std::ostream& out) {
  PageSharers sharers = SharersOf(all);
  for (size_t i = 0; i < entries.size();) {
    uint8_t socket = entries[i].socket;
    out << (i == 0 ? "" : "\n") << "Socket " << int(socket) << " (segment " << int(socket) << ")\n";
    while (i < entries.size() && entries[i].socket == socket) {
      size_t j = i;
      while (j < entries.size() && entries[j].socket == socket &&
             entries[j].box == entries[i].box) {
        ++j;
      }
      PrintBox(&entries[i], &entries[0] + j, sharers, out);
      i = j;
    }
  }
}

namespace {

void PrintJson(const std::vector<MapEntry>& entries, const std::vector<MapEntry>& all,
               std::ostream& out) {
  PageSharers sharers = SharersOf(all);
  JsonOut json(out);
  json.Char('[');
  for (size_t i = 0; i < entries.size(); ++i) {
    const MapEntry& e = entries[i];
    json.Raw(i == 0 ? "\n" : ",\n");
    json.Raw("{\"socket\": ").Uint(e.socket);
    json.Raw(", \"box\": ").String(BoxName(e.box));
    json.Raw(", \"box_type\": ").Uint(e.box);
    json.Raw(", \"instance\": ").Uint(e.instance);
    json.Raw(", \"fb\": ").Uint(e.fb);
    json.Raw(", \"bus\": ").Uint(e.bus);
    json.Raw(", \"device\": ").Uint(e.device);
    json.Raw(", \"function\": ").Uint(e.function);
    json.Raw(", \"segment\": ").Uint(e.socket);
    json.Raw(", \"address\": ").Uint(e.page);
    json.Raw(", \"address_hex\": ").String(Hex(e.page, 8));
    json.Raw(", \"location\": ").String(Location(e.bus, e.device, e.function));
    json.Raw(", \"refused\": ").Raw(e.refused ? "true" : "false");
    json.Raw(", \"shared_with\": [");
    bool first = true;
    for (const SharerRange& other : SharersOtherThan(sharers, e.socket, e.box, e.page)) {
      json.Raw(first ? "" : ", ").Raw("{\"box\": ").String(BoxName(other.box));
      json.Raw(", \"instances\": ").String(other.instances).Char('}');
      first = false;
    }
    json.Raw("]}");
  }
  json.Raw(entries.empty() ? "]" : "\n]");
  json.EndLine();
}

}  // namespace

std::vector<MapEntry> MapTopology(const Topology& topology, std::optional<uint8_t> socket) {
  SimulatedPlatform platform(topology);
  // Every request names another page; with the cache off none can be answered from the
  // cache words' first contents either.
  platform.SetCacheEnable(false);
  std::vector<uint8_t> sockets;
  if (socket) {
    sockets.push_back(*socket);
  } else {
    uint32_t present = topology.socket_present_map | topology.fpga_present_map;
    for (uint32_t s = 0; s < 32; ++s) {
      if (present & (1u << s)) {
        sockets.push_back(static_cast<uint8_t>(s));
      }
    }
  }
  // The trace shows which topology bytes each translation read.
  sim::Board& board = platform.board();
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
  std::vector<bool> shown(256, boxes.empty());
  for (uint8_t box : boxes) {
    shown[box] = true;
  }
  return shown;
}

std::string AbsentSocket(const Topology& topology, uint8_t socket) {
  const uint32_t present = topology.socket_present_map | topology.fpga_present_map;
  if (socket < 32 && (present & (1u << socket)) != 0) {
    return "";
  }
  return "socket " + std::to_string(socket) + " is in neither present map (socket_present_map " +
         Hex(topology.socket_present_map, 8) + ", fpga_present_map " +
         Hex(topology.fpga_present_map, 8) + ")";
}

int RunMap(const MapOptions& options, std::ostream& out, std::ostream& err) {
  Topology topology;
  const std::optional<uint8_t> socket = options.socket;
  const std::vector<bool> shown = SelectedBoxes(options.boxes);
  try {
    topology = TopologyFor(options.topology, err, "map", options.quiet);
  } catch (const InputError& e) {
    Say(err, "map", e.what());
    return kExitBadInput;
  }
  std::vector<MapEntry> all = MapTopology(topology, socket);
  std::vector<MapEntry> entries;
  for (const MapEntry& e : all) {
    if (shown[e.box]) {
      entries.push_back(e);
    }
  }
  // A socket that neither map marks present: say so, whatever the module translates on it.
  const std::string absent = socket ? AbsentSocket(topology, *socket) : "";
  const bool absent_socket = !absent.empty();
  if (absent_socket) {
    if (options.json) {
      if (!options.quiet) {
        Say(err, "map", "warning: " + std::string(absent));
      }
    } else {
      out << "S" << absent.substr(1) << ".\n";
    }
  }
  if (options.json) {
    PrintJson(entries, all, out);
  } else {
    PrintMapText(entries, all, out);
  }
  if (entries.empty()) {
    if (!absent_socket || !options.json) {
      Say(err, "map", "no box translates without a fatal stop in this selection");
    }
    return kExitNothingThere;
  }
  return kExitOk;
}

}  // namespace earlyio
