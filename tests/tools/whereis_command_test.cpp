// SPDX-License-Identifier: Apache-2.0
// `earlyio whereis` against `earlyio map`: every address and location of the default
// topology's map gives back exactly the box types, instances and blocks the map lists there.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "earlyio/register_access.h"
#include "support/fpga_only_topology.h"
#include "support/command_line_run.h"
#include "support/tool_run.h"
#include "tools/commands/map_command.h"
#include "tools/commands/whereis_command.h"
#include "tools/vocabulary/hex_text.h"

namespace {

// A request as the command line writes it: each option's words, read by the program.
struct WhereisArgs {
  std::string target{};
  std::string topology{};
  std::optional<std::string> socket{};
  bool json = false;
  std::vector<std::string> boxes{};
  bool quiet = false;
};

test::ProgramRun RunWhereisWords(const WhereisArgs& o) {
  std::vector<std::string> words{"whereis", o.target};
  if (!o.topology.empty()) {
    words.insert(words.end(), {"--topology", o.topology});
  }
  if (o.socket) {
    words.insert(words.end(), {"--socket", *o.socket});
  }
  for (const std::string& box : o.boxes) {
    words.insert(words.end(), {"--box", box});
  }
  if (o.json) {
    words.push_back("--json");
  }
  if (o.quiet) {
    words.push_back("--quiet");
  }
  return test::RunWords(words);
}

using nlohmann::json;
using Request = std::tuple<int, std::string, int, int, int>;  // socket, box, instance, fb, type

json MapJson() {
  test::ProgramRun r = test::RunInProcess(earlyio::RunMap, earlyio::MapOptions{.json = true});
  EXPECT_EQ(r.status, 0) << r.err;
  return json::parse(r.out);
}

std::set<Request> Whereis(const std::string& target, std::optional<std::string> socket,
                          uint32_t expected_offset, const std::string& topology = "") {
  test::ProgramRun r = RunWhereisWords(
      WhereisArgs{.target = target, .topology = topology, .socket = socket, .json = true});
  EXPECT_EQ(r.status, 0) << target << ": " << r.err;
  std::set<Request> found;
  for (const json& e : json::parse(r.out)) {
    EXPECT_EQ(e["offset"], expected_offset) << target;
    found.insert({e["socket"].get<int>(), e["box"].get<std::string>(), e["instance"].get<int>(),
                  e["fb"].get<int>(), e["box_type"].get<int>()});
  }
  return found;
}

TEST(WhereisCommand, AgreesWithMapOnEveryAddressAndLocation) {
  std::map<uint32_t, std::set<Request>> by_address;
  std::map<std::pair<int, std::string>, std::set<Request>> by_location;
  for (const json& e : MapJson()) {
    Request request{e["socket"].get<int>(), e["box"].get<std::string>(), e["instance"].get<int>(),
                    e["fb"].get<int>(), e["box_type"].get<int>()};
    by_address[e["page"].get<uint32_t>()].insert(request);
    by_location[{e["socket"].get<int>(), e["location"].get<std::string>()}].insert(request);
  }
  ASSERT_GT(by_address.size(), 700u);
  for (const auto& [page, requests] : by_address) {
    ASSERT_EQ(Whereis(earlyio::Hex(page + 0x104, 8), std::nullopt, 0x104), requests)
        << earlyio::Hex(page, 8);
  }
  for (const auto& [where, requests] : by_location) {
    std::string target = where.second + "+0x20";
    ASSERT_EQ(Whereis(target, std::to_string(where.first), 0x20), requests) << target;
  }
}

TEST(WhereisCommand, NamesTheBoxAtAFlatAddress) {
  // 0x81043104 = segment 0 base 0x80000000 + bus 0x10 (socket 0 stack 1) << 20 | device 8 << 15
  // | function 3 << 12 | register 0x104: CHA0 instance 3, every functional block.
  test::ProgramRun r = RunWhereisWords(WhereisArgs{.target = "0x81043104"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "0x81043104: register 0x104 of\n"
            "Socket 0 (segment 0)\n"
            "  CHA0 (box type 0)\n"
            "    instance  fb    bus:dev.fn  page\n"
            "    3         0-7   10:08.3     0x81043000\n");
  std::set<Request> at_location = Whereis("10:08.3+0x104", std::nullopt, 0x104);
  EXPECT_EQ(at_location.size(), 8u);
  EXPECT_EQ(std::get<1>(*at_location.begin()), "CHA0");
  // The register is hex without 0x too, as setpci writes it.
  EXPECT_EQ(Whereis("10:08.3+104", std::nullopt, 0x104), at_location);
  // 0X as 0x, with the segment too.
  EXPECT_EQ(Whereis("10:08.3+0X104", std::nullopt, 0x104), at_location);
  EXPECT_EQ(Whereis("0000:10:08.3+0X104", std::nullopt, 0x104), at_location);
  EXPECT_EQ(Whereis("10:08.3+fFf", std::nullopt, 0xFFF),
            Whereis("10:08.3+0xfff", std::nullopt, 0xFFF));
}

// One CPU socket, segment base 0x80000000, stack 1 (the VCU's) on the last bus 0xFF: the
// VCU's device 31, function 7 (functional block 7) there ends the segment's 256 MB window, so
// register 0xFFF of it is the window's last byte, 0x8FFFFFFF.
TEST(WhereisCommand, FindsTheLastByteOfTheSegmentWindowAndNothingPastIt) {
  std::string topology = test::WriteTempFile("last_bus.json", R"({
    "cpu_type": 0, "instance_group_size": 1, "socket_present_map": 1,
    "stack_bus": [[0, 255, 32, 48, 64, 80]],
    "segment_base": [["0x80000000", 0]], "pcie_base": "0x80000000"})");
  EXPECT_EQ(Whereis("0x8fffffff", std::nullopt, 0xFFF, topology),
            (std::set<Request>{{0, "VCU", 0, 7, EARLYIO_BOX_VCU}}));
  EXPECT_EQ(Whereis("ff:1f.7+0xfff", std::nullopt, 0xFFF, topology),
            (std::set<Request>{{0, "VCU", 0, 7, EARLYIO_BOX_VCU}}));

  test::ProgramRun past =
      RunWhereisWords(WhereisArgs{.target = "0x90000000", .topology = topology});
  EXPECT_EQ(past.status, 4);  // nothing there
  EXPECT_EQ(past.out, "");
  EXPECT_EQ(past.err,
            "earlyio whereis: no box translates to 0x90000000 without a fatal stop on this "
            "topology\n");
}

// Socket 1 carries only an FPGA: in the FPGA map, not the CPU socket map. The FPGA box reads
// stack 0's bus (0x40), device 16, function 0 for every functional block; socket 1's segment
// base is 0x90000000, so the page is 0x90000000 + (0x40 << 20 | 16 << 15) = 0x94080000.
TEST(WhereisCommand, FindsTheFpgaOfASocketThatCarriesOnlyAnFpga) {
  std::string topology = test::WriteTempFile("fpga_only.json", test::kFpgaOnlyTopology);
  std::set<Request> fpga;
  for (int fb = 0; fb < 8; ++fb) {
    fpga.insert({1, "FPGA", 0, fb, EARLYIO_BOX_FPGA});
  }
  EXPECT_EQ(Whereis("0x94080010", std::nullopt, 0x10, topology), fpga);
  EXPECT_EQ(Whereis("40:10.0+0x10", std::string("1"), 0x10, topology), fpga);
}

TEST(WhereisCommand, NothingThereAndBadInput) {
  struct Case {
    std::string target;
    int status;
    const char* expect;
  };
  const Case cases[] = {
      {"0x12345678", 4, "no box translates to 0x12345678 without a fatal stop on this topology"},
      {"7f:1f.7", 4, "no box translates to 7f:1f.7 without a fatal stop on this topology"},
      // A bare address reads two ways: refused with both.
      {"81043104", 2,
       "address: '81043104' reads two ways, 0x81043104 or decimal 81043104 (0x4d49ea0): write "
       "it with 0x"},
      {"10:20.0", 2, "location: '10:20.0': device 0x20 is above 0x1f"},
      {"10:08.8", 2, "location: '10:08.8': function 0x8 is above 0x7"},
      {"10:08.3+0x1000", 2, "location: '10:08.3+0x1000': register 0x1000 is above 0xfff"},
      {"10:08.3+1000", 2, "location: '10:08.3+1000': register 0x1000 is above 0xfff"},
      {"10:08.3+x1", 2, "location: '10:08.3+x1': the register after + is not a hex number"},
      {"10:08", 2,
       "location: '10:08' is not a location [SSSS:]BB:DD.F[+REG] (hex, as lspci writes it)"},
      {"00000:10:08.3", 2,
       "location: '00000:10:08.3' is not a location [SSSS:]BB:DD.F[+REG] (hex, as lspci "
       "writes it)"},
      // Socket N has segment N: segment 0x100 has no socket.
      {"0100:10:08.3", 4,
       "no box translates to 0100:10:08.3 without a fatal stop on this topology"},
      // Segment 0xff is socket 255's alone, which has no StackBus row: not every socket's.
      {"00ff:10:08.3+0x104", 4,
       "warning: socket 255 is in neither present map (socket_present_map 0x00000003, "
       "fpga_present_map 0x00000000)\nearlyio whereis: no box translates to 00ff:10:08.3 without a "
       "fatal stop on this topology"},
      {"0x100000000", 2, "address: 0x100000000 is out of range (at most 0xffffffff)"},
  };
  for (const Case& c : cases) {
    test::ProgramRun r = RunWhereisWords(WhereisArgs{.target = c.target});
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_TRUE(r.out.empty()) << c.target;
    EXPECT_EQ(r.err, "earlyio whereis: " + std::string(c.expect) + "\n");
  }
  EXPECT_EQ(test::RunProgram("whereis 0x81043104 --socket 1").status, 4);
  test::ProgramRun differ = test::RunProgram("whereis 0001:10:08.3 --socket 0");
  EXPECT_EQ(differ.status, 2);
  EXPECT_EQ(differ.err,
            "earlyio whereis: the location's segment 1 is not --socket 0 (socket N has segment "
            "N)\n");
  EXPECT_EQ(test::RunProgram("whereis 0x81043104 --socket 0").status, 0);
  for (const char* args : {"whereis 0x81043104 --socket 0xff", "whereis 10:08.3 --socket 0xff",
                           "whereis 10:08.3 --socket 255"}) {
    test::ProgramRun r = test::RunProgram(args);
    EXPECT_EQ(r.status, 4) << args << ": " << r.out;
    EXPECT_EQ(r.out, "") << args;
  }
  // With --json, nothing there is still a list, on stdout, with the same status.
  std::string no_sockets = test::WriteTempFile("no_sockets.json", R"({"socket_present_map": 0})");
  for (const std::string& args :
       {std::string("whereis 0x12345678 --json"), std::string("map --socket 5 --json"),
        "map --json --topology " + no_sockets}) {
    test::ProgramRun r = test::RunProgram(args);
    EXPECT_EQ(r.status, 4) << args;
    EXPECT_EQ(r.out, "[]\n") << args;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
  }
}

// lspci -D's form names the segment, and so the socket; "--" ends the options.
TEST(WhereisCommand, TheSegmentFormAndTheEndOfOptions) {
  test::ProgramRun plain = test::RunProgram("whereis 10:08.3");
  test::ProgramRun segment = test::RunProgram("whereis 0000:10:08.3");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(segment.status, 0) << segment.err;
  EXPECT_EQ(segment.out, "0000:" + plain.out);
  // Bus 0x10 is a CHA's on socket 0 only: segment 1's socket has none there.
  test::ProgramRun other = test::RunProgram("whereis 0001:10:08.3");
  EXPECT_EQ(other.status, 4);
  EXPECT_EQ(other.err,
            "earlyio whereis: no box translates to 0001:10:08.3 without a fatal stop on this "
            "topology\n");

  test::ProgramRun ended = test::RunProgram("whereis -- 0x81043104");
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ended.out, test::RunProgram("whereis 0x81043104").out);
}

}  // namespace

namespace {

test::ProgramRun WhereisRun(const WhereisArgs& options) {
  return RunWhereisWords(options);
}

}  // namespace

// whereis reads a location without a segment as segment 0, as lspci and `pcie` do; takes --box
// as map does (any 0 to 255); names an absent socket as map does; and gives each answer's
// address, which for a flat address is that address.
TEST(WhereisCommand, AgreesWithPcieAndMapOnSegmentBoxSocketAndAddress) {
  // Both sockets put their stacks on the same buses, in segments 0 and 1.
  const std::string same_buses =
      test::WriteTempFile("whereis_same_buses.json",
                          R"({"stack_bus": [[0, 16, 32, 48, 64, 80], [0, 16, 32, 48, 64, 80]]})");
  std::set<int> sockets;
  test::ProgramRun r = WhereisRun({.target = "10:08.3", .topology = same_buses, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const json& e : json::parse(r.out)) {
    sockets.insert(e["socket"].get<int>());
  }
  EXPECT_EQ(sockets, std::set<int>{0});
  sockets.clear();
  r = WhereisRun({.target = "0001:10:08.3", .topology = same_buses, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const json& e : json::parse(r.out)) {
    sockets.insert(e["socket"].get<int>());
  }
  EXPECT_EQ(sockets, std::set<int>{1});

  r = WhereisRun({.target = "0x81043104", .json = true, .boxes = {"cha0"}});
  ASSERT_EQ(r.status, 0) << r.err;
  json found = json::parse(r.out);
  ASSERT_FALSE(found.empty());
  for (const json& e : found) {
    EXPECT_EQ(e["box"], "CHA0");
    EXPECT_EQ(e["address"], 0x81043104u);
    EXPECT_EQ(e["address_hex"], "0x81043104");
  }
  for (const char* nothing : {"255", "FPGA"}) {
    r = WhereisRun({.target = "0x81043104", .boxes = {nothing}});
    EXPECT_EQ(r.status, 4) << nothing << ": " << r.err;
    test::ProgramRun map = test::RunWords({"map", "--socket", "0", "--box", nothing});
    EXPECT_EQ(map.status, 4) << nothing << ": " << map.err;
    EXPECT_EQ(map.out, "") << "nothing there is said once, on stderr";
    EXPECT_EQ(map.err, "earlyio map: no box translates without a fatal stop in this selection\n");
  }
  r = WhereisRun({.target = "0x81043104", .boxes = {"256"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "earlyio whereis: --box: 256 is out of range (at most 255)\n");

  r = WhereisRun({.target = "0x81043104", .socket = "5"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err.rfind("earlyio whereis: warning: socket 5 is in neither present map "
                        "(socket_present_map 0x00000003, fpga_present_map 0x00000000)\n",
                        0),
            0u)
      << r.err;
  r = WhereisRun({.target = "0x81043104", .socket = "5", .quiet = true});
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}
