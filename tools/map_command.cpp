/*
 * Implements `earlyio map`: for each socket asked for, MapTopology runs every box type, instance
 * and functional block through the simulated module's CSR translation and keeps those that end
 * without a fatal stop. The entries come out ordered by socket, box, instance and block, and
 * PrintText depends on that order to group them by socket and box and to merge alike blocks and
 * instances into ranges; PrintJson writes one object per entry instead. RunMap reads the options
 * and the topology, and AddMapCommand wires it into the command line.
 */
#include "tools/map_command.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "regaccess/box_lookup.h"
#include "tools/box_names.h"
#include "tools/commands.h"
#include "tools/csr_command.h"
#include "tools/hex_text.h"
#include "tools/input_error.h"
#include "tools/json_out.h"
#include "tools/simulated_platform.h"
#include "tools/topology_option.h"

namespace earlyio {

namespace {

constexpr uint32_t kMapSizeCode = 2;  // 32-bit; the size does not move the page

// A run of functional blocks of one instance that land on the same function and page.
struct BlockRun {
  // fb_first and fb_last bound the run inclusively; the other fields are what every block in it
  // translated to.
  uint32_t fb_first, fb_last;
  uint32_t bus, device, function, page;
  bool operator==(const BlockRun&) const = default;
};

// Range(3, 3) is "3" and Range(0, 7) is "0-7".
std::string Range(uint32_t first, uint32_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// The readable table of one box type's entries [begin, end): instances whose block runs are
// all alike share a line.
void PrintBox(const MapEntry* begin, const MapEntry* end, std::ostream& out) {
  // A block extends the last run only when it is the next block number and lands on the same bus,
  // device, function and page; otherwise it starts a new run.
  std::vector<std::pair<uint32_t, std::vector<BlockRun>>> instances;
  for (const MapEntry* e = begin; e != end; ++e) {
    if (instances.empty() || instances.back().first != e->instance) {
      instances.push_back({e->instance, {}});
    }
    std::vector<BlockRun>& runs = instances.back().second;
    BlockRun run{e->fb, e->fb, e->bus, e->device, e->function, e->page};
    if (!runs.empty() && runs.back().fb_last + 1 == e->fb && runs.back().bus == e->bus &&
        runs.back().device == e->device && runs.back().function == e->function &&
        runs.back().page == e->page) {
      runs.back().fb_last = e->fb;
    } else {
      runs.push_back(run);
    }
  }
  out << "  " << BoxName(begin->box) << " (box type " << int(begin->box) << ")\n";
  out << "    instance  fb    bus:dev.fn  page\n";
  // Consecutive instances merge while each one's run list equals the first's, fb ranges included:
  // if instances 0 to 5 each map blocks 0-3 to one page, they print as the single line "0-5 0-3".
  for (size_t i = 0; i < instances.size();) {
    size_t j = i + 1;
    while (j < instances.size() && instances[j].first == instances[j - 1].first + 1 &&
           instances[j].second == instances[i].second) {
      ++j;
    }
    for (const BlockRun& run : instances[i].second) {
      char line[96];
      std::snprintf(line, sizeof line, "    %-9s %-5s %02x:%02x.%x     0x%08x\n",
                    Range(instances[i].first, instances[j - 1].first).c_str(),
                    Range(run.fb_first, run.fb_last).c_str(), run.bus, run.device, run.function,
                    run.page);
      out << line;
    }
    i = j;
  }
}

// Assumes entries are grouped by socket and then box, as MapTopology emits them. The segment
// printed is the socket number.
void PrintText(const std::vector<MapEntry>& entries, std::ostream& out) {
  if (entries.empty()) {
    out << "No box translates without a fatal stop on this topology.\n";
    return;
  }
  for (size_t i = 0; i < entries.size();) {
    uint8_t socket = entries[i].socket;
    out << (i == 0 ? "" : "\n") << "Socket " << int(socket) << " (segment " << int(socket) << ")\n";
    while (i < entries.size() && entries[i].socket == socket) {
      size_t j = i;
      while (j < entries.size() && entries[j].socket == socket &&
             entries[j].box == entries[i].box) {
        ++j;
      }
      // &entries[0] + j is used because j can equal entries.size(), where entries[j] would index
      // past the end.
      PrintBox(&entries[i], &entries[0] + j, out);
      i = j;
    }
  }
}

// Each object after the first is preceded by ",\n", and an empty list comes out as "[]". The
// segment field repeats the socket.
void PrintJson(const std::vector<MapEntry>& entries, std::ostream& out) {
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
    json.Raw(", \"address\": ").Uint(e.page).Char('}');
  }
  json.Raw(entries.empty() ? "]" : "\n]");
  json.EndLine();
}

}  // namespace

// One SimulatedPlatform serves every request. With no socket given, the sockets are every bit set
// in either present map; a socket given is used even if neither map has it.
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
  std::vector<MapEntry> entries;
  for (uint8_t s : sockets) {
    for (uint32_t box = 0; box < BOX_TYPE_COUNT; ++box) {
      for (uint32_t instance = 0; instance < kMapInstances; ++instance) {
        for (uint32_t fb = 0; fb < kMapFunctionalBlocks; ++fb) {
          // Clears the previous request's records so fatal_stops shows only this one's.
          platform.ClearRecords();
          CsrAnswer a = platform.TranslateCsr(CsrOffsetWord(box, fb, kMapSizeCode, 0),
                                              CsrLocationWord(instance, s, 0));
          if (platform.board().fatal_stops.empty()) {
            entries.push_back(MapEntry{s, static_cast<uint8_t>(box), static_cast<uint8_t>(instance),
                                       static_cast<uint8_t>(fb), static_cast<uint8_t>(a.bus),
                                       static_cast<uint8_t>(a.device),
                                       static_cast<uint8_t>(a.function), a.address});
          }
        }
      }
    }
  }
  return entries;
}

// Input errors (a --socket past 255, a bad topology file) give one line on err and exit status 2
// before anything is written to out.
int RunMap(const MapOptions& options, std::ostream& out, std::ostream& err) {
  Topology topology;
  std::optional<uint8_t> socket;
  try {
    if (options.socket) {
      socket = static_cast<uint8_t>(ParseNumber(*options.socket, 0xFF, "--socket"));
    }
    topology = TopologyFor(options.topology, err, "map");
  } catch (const InputError& e) {
    err << "earlyio map: " << e.what() << "\n";
    return kExitBadInput;
  }
  std::vector<MapEntry> entries = MapTopology(topology, socket);
  // A socket that neither map marks present: say so, whatever the module translates on it.
  uint32_t present = topology.socket_present_map | topology.fpga_present_map;
  // The test for 32 or more comes first so the shift never reaches 32 bits. In JSON mode the note
  // goes to err so out stays a valid JSON list; in text mode it heads the table.
  if (socket && (*socket >= 32 || (present & (1u << *socket)) == 0)) {
    const std::string number = std::to_string(*socket);
    const std::string absent = " is in neither present map (socket_present_map " +
                               Hex(topology.socket_present_map, 8) + ", fpga_present_map " +
                               Hex(topology.fpga_present_map, 8) + ")";
    if (options.json) {
      err << "earlyio map: warning: socket " << number << absent << "\n";
    } else {
      out << "Socket " << number << absent << ".\n";
    }
  }
  if (options.json) {
    PrintJson(entries, out);
  } else {
    PrintText(entries, out);
  }
  return kExitOk;
}

// options and socket are held by shared_ptr so the callback, which copies them, can still use them
// after this function returns; status is captured by reference and must outlive the parse.
void AddMapCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<MapOptions>();
  auto socket = std::make_shared<std::string>();
  CLI::App* map = app.add_subcommand(
      "map",
      "List every box type, instance and functional block that translates without a fatal "
      "stop on a topology, with its bus:device.function and page address, grouped by box "
      "type");
  map->add_option("--topology", options->topology, kTopologyHelp);
  CLI::Option* socket_option = map->add_option(
      "--socket", *socket,
      "Only this socket, 0 to 255 (default: every socket of the CPU and FPGA present maps)");
  map->add_flag("--json", options->json,
                "Write a JSON list, one object per entry: socket, box, box_type, instance, fb, "
                "bus, device, function, segment, address");
  map->footer(
      "The enumeration covers box types 0 to 20, every instance 0 to 255 and functional "
      "blocks 0 to 7: the function table has eight columns, and the box types that accept "
      "higher blocks (CHA0-2, TYPE7, FPGA) answer for them as for block 7. Each request is "
      "translated by the module with the cache off; one that ends in a fatal stop is left "
      "out. The readable table puts instances and blocks that land on the same function and "
      "page on one line.\nExit status: 0 done; 1 the output could not be written (one line on "
      "stderr); 2 bad input (one line on stderr, nothing on stdout).\n");
  map->callback([options, socket, socket_option, &status] {
    // options->socket is set only when --socket appeared, so an absent option means every present
    // socket.
    if (socket_option->count() > 0) {
      options->socket = *socket;
    }
    status = RunMap(*options, std::cout, std::cerr);
  });
}

}  // namespace earlyio
