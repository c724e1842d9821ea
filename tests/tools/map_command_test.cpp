// SPDX-License-Identifier: Apache-2.0
// `earlyio map`: every entry it lists translates without a fatal stop to its address, and the
// requests it leaves out are the refused ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "regaccess/box_lookup.h"
#include "support/csr_words.h"
#include "support/fpga_only_topology.h"
#include "support/command_line_run.h"
#include "support/tool_run.h"
#include "tools/commands/csr_command.h"
#include "tools/commands/map_command.h"
#include "tools/simulation/simulated_platform.h"

namespace {

using earlyio::MapEntry;
using earlyio::MapTopology;

bool Listed(const std::vector<MapEntry>& entries, uint8_t socket, uint8_t box, uint8_t instance,
            uint8_t fb) {
  return std::any_of(entries.begin(), entries.end(), [&](const MapEntry& e) {
    return e.socket == socket && e.box == box && e.instance == instance && e.fb == fb;
  });
}

TEST(MapCommand, ListsExactlyTheRequestsThatTranslateWithoutAStop) {
  earlyio::Topology topology = earlyio::DefaultTopology();
  std::vector<MapEntry> entries = MapTopology(topology, std::nullopt);
  ASSERT_FALSE(entries.empty());

  // Both directions over the whole domain of the present sockets: a request is listed exactly
  // when it translates without a stop, and then with the address, bus, device and function it
  // translates to.
  std::map<std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>, const MapEntry*> listed;
  for (const MapEntry& e : entries) {
    ASSERT_TRUE(listed.insert({{e.socket, e.box, e.instance, e.fb}, &e}).second) << "listed twice";
  }
  earlyio::SimulatedPlatform platform(topology);
  platform.SetCacheEnable(false);
  size_t translated = 0;
  for (uint8_t socket : {0, 1}) {
    for (uint32_t box = 0; box < BOX_TYPE_COUNT; ++box) {
      for (uint32_t instance = 0; instance < 256; ++instance) {
        for (uint32_t fb = 0; fb < 8; ++fb) {
          platform.ClearRecords();
          earlyio::CsrAnswer a = platform.TranslateCsr(
              csrtest::CsrOffsetWord(box, fb, 2, 0), csrtest::CsrLocationWord(instance, socket, 0));
          bool stopped = !platform.board().fatal_stops.empty();
          auto found = listed.find({socket, static_cast<uint8_t>(box),
                                    static_cast<uint8_t>(instance), static_cast<uint8_t>(fb)});
          ASSERT_EQ(found != listed.end(), !stopped) << "socket " << int(socket) << " box " << box
                                                     << " instance " << instance << " fb " << fb;
          if (stopped) {
            continue;
          }
          ++translated;
          const MapEntry& e = *found->second;
          ASSERT_EQ(a.address, e.page);
          ASSERT_EQ(a.address, (socket == 0 ? 0x80000000u : 0x90000000u) +
                                   (uint32_t{e.bus} << 20 | uint32_t{e.device} << 15 |
                                    uint32_t{e.function} << 12));
        }
      }
    }
  }
  EXPECT_EQ(translated, entries.size());
  // Ordered by socket, box, instance and block, with nothing twice.
  EXPECT_TRUE(
      std::is_sorted(entries.begin(), entries.end(), [](const MapEntry& a, const MapEntry& b) {
        return std::tie(a.socket, a.box, a.instance, a.fb) <
               std::tie(b.socket, b.box, b.instance, b.fb);
      }));

  EXPECT_TRUE(Listed(entries, 0, BOX_CHA0, 27, 0));
  EXPECT_FALSE(Listed(entries, 0, BOX_CHA0, 28, 0)) << "CHA instances stop above 27";
  EXPECT_TRUE(Listed(entries, 1, BOX_IIO_VTD, 5, 0));
  EXPECT_FALSE(Listed(entries, 1, BOX_IIO_VTD, 6, 0));
  EXPECT_FALSE(Listed(entries, 0, BOX_IIO_PCIE_NTB, 0, 0)) << "NTB has no instance 0";
  EXPECT_FALSE(Listed(entries, 0, BOX_FPGA, 0, 0)) << "no FPGA socket";
  EXPECT_FALSE(
      std::any_of(entries.begin(), entries.end(), [](const MapEntry& e) { return e.socket > 1; }));

  std::vector<MapEntry> none = MapTopology(topology, uint8_t{2});
  EXPECT_TRUE(none.empty()) << "socket 2 is not present";
}

// The help's promise behind the bound on functional blocks: a block above 7 translates without
// a stop only where block 7 does, and then to the same page.
TEST(MapCommand, BlocksAboveSevenAnswerAsBlockSeven) {
  earlyio::SimulatedPlatform platform(earlyio::DefaultTopology());
  platform.SetCacheEnable(false);
  auto translate = [&](uint32_t box, uint32_t instance, uint32_t fb, bool* stopped) {
    platform.ClearRecords();
    uint32_t address = platform
                           .TranslateCsr(csrtest::CsrOffsetWord(box, fb, 2, 0),
                                         csrtest::CsrLocationWord(instance, 0, 0))
                           .address;
    *stopped = !platform.board().fatal_stops.empty();
    return address;
  };
  for (uint32_t box = 0; box < BOX_TYPE_COUNT; ++box) {
    for (uint32_t instance = 0; instance < earlyio::kMapInstances; ++instance) {
      bool seven_stopped;
      uint32_t seven = translate(box, instance, 7, &seven_stopped);
      for (uint32_t fb : {8u, 9u, 0x80u, 0xFFu}) {
        bool stopped;
        uint32_t address = translate(box, instance, fb, &stopped);
        if (!stopped) {
          ASSERT_FALSE(seven_stopped) << box << "/" << instance << "/" << fb;
          ASSERT_EQ(address, seven) << box << "/" << instance << "/" << fb;
        }
      }
    }
  }
}

TEST(MapCommand, ReadableTableAndJson) {
  std::ostringstream out, err;
  earlyio::MapOptions options;
  options.socket = 0;
  ASSERT_EQ(earlyio::RunMap(options, out, err), 0) << err.str();
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("Socket 0 (segment 0)\n  CHA0 (box type 0)\n"
                       "    instance  fb    bus:dev.fn  page\n"
                       "    0         0-7   10:08.0     0x81040000\n",
                       0),
            0u)
      << text.substr(0, 300);
  EXPECT_NE(text.find("  IIO_CB (box type 16)\n    instance  fb    bus:dev.fn  page\n"
                      "    0-255     0     00:04.0     0x80020000\n"),
            std::string::npos);
  EXPECT_EQ(text.find("Socket 1"), std::string::npos);

  std::ostringstream json_out;
  options.json = true;
  ASSERT_EQ(earlyio::RunMap(options, json_out, err), 0);
  nlohmann::json doc = nlohmann::json::parse(json_out.str());
  EXPECT_EQ(doc.size(), MapTopology(earlyio::DefaultTopology(), uint8_t{0}).size());
  EXPECT_EQ(doc[3], nlohmann::json::parse(
                        R"({"socket": 0, "box": "CHA0", "box_type": 0, "instance": 0, "fb": 3,
                            "bus": 16, "device": 8, "function": 0, "segment": 0,
                            "page": 2164523008, "page_hex": "0x81040000",
                            "location": "10:08.0", "refused": false, "shared_with": []})"));
}

// --json's help names the keys of each object, in their order.
TEST(MapCommand, JsonHelpListsTheKeysTheObjectsHave) {
  std::string help = test::Unwrapped(test::RunProgram("map --help").out);
  const std::string lead = "one object per entry: ";
  const size_t from = help.find(lead);
  ASSERT_NE(from, std::string::npos) << help;
  std::string listed = help.substr(from + lead.size());
  listed = listed.substr(0, listed.find(" The "));
  while (!listed.empty() && listed.back() == ' ') {
    listed.pop_back();
  }
  nlohmann::ordered_json first =
      nlohmann::ordered_json::parse(test::RunProgram("map --socket 0 --box CHA0 --json").out)[0];
  std::string keys;
  for (const auto& [key, value] : first.items()) {
    keys += (keys.empty() ? "{\"" : ", \"") + key + "\"";
  }
  EXPECT_EQ(listed, keys + "}");
}

TEST(MapCommand, ProgramStatusesAndHelp) {
  test::ProgramRun bad = test::RunProgram("map --socket 256");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "earlyio map: --socket: 256 is out of range (at most 255)\n");
  test::ProgramRun help = test::RunProgram("map --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(test::Unwrapped(help.out).find("functional blocks 0 to 7"), std::string::npos)
      << help.out;
}

}  // namespace

namespace {

using nlohmann::json;

// Refusal marks against the topology: with no stack on bus 0, a request whose bus is not one
// of its socket's stack buses names no real register, and only those are marked refused.
TEST(MapCommand, MarksRefusalsAliasesAndGivesHexAddresses) {
  std::string topology = test::WriteTempFile("map_marks_topology.json", R"({
    "cpu_type": 0, "instance_group_size": 3, "socket_present_map": "0x1",
    "stack_bus": [[1, 16, 32, 48, 64, 80]], "segment_base": [["0x80000000", 0]],
    "pcie_base": "0x80000000"})");
  test::ProgramRun r =
      test::RunInProcess(earlyio::RunMap, earlyio::MapOptions{.topology = topology, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  json entries = json::parse(r.out);
  const std::set<int> stack_buses = {1, 16, 32, 48, 64, 80};
  std::map<uint32_t, std::set<std::string>> boxes_at;
  int refused = 0;
  for (const json& e : entries) {
    boxes_at[e["page"]].insert(e["box"]);
    EXPECT_EQ(e["refused"], stack_buses.count(e["bus"]) == 0) << e.dump();
    refused += e["refused"] ? 1 : 0;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", e["page"].get<uint32_t>());
    EXPECT_EQ(e["page_hex"], hex);
  }
  // IIO_DFX instances 6 to 20 with blocks 2 and 4.
  EXPECT_EQ(refused, 30);
  for (const json& e : entries) {
    std::set<std::string> others = boxes_at[e["page"]];
    others.erase(e["box"].get<std::string>());
    std::set<std::string> marked;
    for (const json& other : e["shared_with"]) {
      marked.insert(other["box"]);
    }
    EXPECT_EQ(marked, others) << e.dump();
  }
}

TEST(MapCommand, BoxOptionLimitsTheListingAndTextMarksShow) {
  test::ProgramRun r =
      test::RunWords({"map", "--socket", "0", "--box", "type7", "--box", "BOX_IIO_DFX"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  TYPE7 (box type 7)\n"), std::string::npos);
  EXPECT_NE(r.out.find("  IIO_DFX (box type 18)\n"), std::string::npos);
  EXPECT_EQ(r.out.find("CHA0"), std::string::npos);
  // TYPE7 instance 0 blocks 2-7 land on 20:0a.4, as TYPE11 instance 0 block 2 does.
  EXPECT_NE(r.out.find("    0         2-7   20:0a.4     0x82054000  also TYPE11 0\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("    6         2     00:07.7     0x8003f000  refused"), std::string::npos);
  // A sharer with more than three runs of instances is cut after three, with the count of all
  // its instances on the page, as TYPE11's on TYPE7 instance 6's page 20:00.4. Counted here
  // from TYPE11's own listing.
  test::ProgramRun type11 = test::RunWords({"map", "--socket", "0", "--json", "--box", "TYPE11"});
  ASSERT_EQ(type11.status, 0) << type11.err;
  std::set<uint32_t> on_page;
  for (const json& e : json::parse(type11.out)) {
    if (e["page"] == 0x82004000u) {
      on_page.insert(e["instance"].get<uint32_t>());
    }
  }
  std::vector<std::string> runs;
  for (auto it = on_page.begin(); it != on_page.end();) {
    uint32_t first = *it, last = *it;
    while (++it != on_page.end() && *it == last + 1) {
      last = *it;
    }
    runs.push_back(first == last ? std::to_string(first)
                                 : std::to_string(first) + "-" + std::to_string(last));
  }
  ASSERT_GT(runs.size(), 3u);
  const std::string brief = "    6         2-7   20:00.4     0x82004000  also TYPE11 " + runs[0] +
                            ", " + runs[1] + ", " + runs[2] + ", ... (" +
                            std::to_string(on_page.size()) + " instances)\n";
  EXPECT_NE(r.out.find(brief), std::string::npos) << brief << r.out;
  test::ProgramRun bad = test::RunWords({"map", "--box", "NOPE"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_EQ(bad.err,
            "earlyio map: --box: 'NOPE' is not a number 0 to 255 or a box type name such as CHA0 "
            "or BOX_IIO_PCIE\n");
}

// Without --socket, every socket of either present map is listed: socket 1 carries only an
// FPGA (in the FPGA map, not the CPU socket map). The FPGA box reads stack 0's bus (0x40),
// device 16, function 0 for every functional block, on socket 1's segment base 0x90000000:
// page 0x90000000 + (0x40 << 20 | 16 << 15) = 0x94080000.
TEST(MapCommand, ListsASocketThatCarriesOnlyAnFpga) {
  std::string topology = test::WriteTempFile("map_fpga_only.json", test::kFpgaOnlyTopology);
  test::ProgramRun r =
      test::RunInProcess(earlyio::RunMap, earlyio::MapOptions{.topology = topology, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<int> fpga_blocks;
  for (const json& e : json::parse(r.out)) {
    if (e["socket"] == 1 && e["box"] == "FPGA" && e["instance"] == 0) {
      EXPECT_EQ(e["page"], 0x94080000u) << e.dump();
      fpga_blocks.insert(e["fb"].get<int>());
    }
  }
  EXPECT_EQ(fpga_blocks, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  test::ProgramRun text =
      test::RunInProcess(earlyio::RunMap, earlyio::MapOptions{.topology = topology});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Socket 1 (segment 1)\n"), std::string::npos) << text.out;
}

}  // namespace
