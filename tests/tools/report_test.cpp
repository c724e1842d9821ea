// SPDX-License-Identifier: Apache-2.0
// What the readable reports and the warnings say about odd requests and topologies:
// bus/device/function in lspci form, where a PCI Express base came from and whether it was a
// fallback, an absent socket, and one warning line for each value of a topology that the
// module's 32-bit addresses bend.
#include <gtest/gtest.h>

#include "support/tool_run.h"
#include "tools/commands/csr_command.h"
#include "tools/commands/map_command.h"
#include "tools/commands/pcie_command.h"

namespace {

using test::ProgramRun;

// Every command writes a bus, device and function as lspci does: two hex digits, two hex
// digits, a dot and one digit, lowercase, zero-padded; here at both ends of each field. The
// topology puts stack 1 (the VCU's) on bus 0xFF, where the VCU's block 7 is device 31,
// function 7.
TEST(Reports, BusDeviceFunctionInLspciFormEverywhere) {
  std::string topology = test::WriteTempFile("lspci_topology.json", R"({
    "cpu_type": 0, "instance_group_size": 1, "socket_present_map": 1,
    "stack_bus": [[0, 255, 32, 48, 64, 80]],
    "segment_base": [["0x80000000", 0]], "pcie_base": "0x80000000"})");
  const std::string t = " --topology " + topology;
  struct Case {
    std::string args, line;
  };
  const Case cases[] = {
      {"csr --box CHA0 --instance 3 --fb 1 --socket 0 --offset 0x104",
       "\nlocation   10:08.3 (bus 0x10, device 0x08, function 0x3)\n"},
      {"csr --box VCU --instance 0 --fb 7 --socket 0 --offset 0xfff" + t,
       "\nlocation   ff:1f.7 (bus 0xff, device 0x1f, function 0x7)\n"},
      {"pcie --segment 1 --offset 0x000f8080",
       "request    segment 1, offset 0x000f8080 (00:1f.0, register 0x080)\n"},
      {"pcie --segment 0 --offset 0x0ffff000",
       "request    segment 0, offset 0x0ffff000 (ff:1f.7, register 0x000)\n"},
      {"map --box VCU" + t, "    0         7     ff:1f.7     0x8ffff000\n"},
      {"whereis 0x8fffffff" + t, "    0         7     ff:1f.7     0x8ffff000\n"},
      {"boot", "\nLPC bridge 00:1f.0 "},
      {"boot --trace", "  select 00:1f.0 reg 0x80 LPC_IO_DECODE\n"},
  };
  for (const Case& c : cases) {
    ProgramRun r = test::RunProgram(c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args << ":\n" << r.out;
  }
}

TEST(Reports, PcieSaysWhichSourceGaveTheBase) {
  struct Case {
    const char* topology;
    const char* segment;
    bool no_host;
    const char* source;
  };
  const Case cases[] = {
      {R"({"segment_base": [[0, 0], ["0x90000000", 0]], "pcie_base": "0xe0000000"})", "1", false,
       "the host block's segment 1 base"},
      {R"({"segment_base": [[0, 0], ["0x90000000", 0]], "pcie_base": "0xe0000000"})", "0", false,
       "the PCI Express base (PCD token 9), a fallback: the host block's segment 0 base is 0"},
      {R"({"segment_table": [["0xc0000000", 0], [0, 0]], "pcie_base": "0xe0000000"})", "0", true,
       "the PCD segment table (token 10), entry 0"},
      {R"({"segment_table": [["0xc0000000", 0], [0, 0]], "pcie_base": "0xe0000000"})", "1", true,
       "the PCI Express base (PCD token 9), a fallback: the PCD segment table (token 10), entry "
       "1 is 0"},
  };
  for (const Case& c : cases) {
    earlyio::PcieOptions p;
    p.segment = static_cast<uint16_t>(std::stoul(c.segment));
    p.offset = earlyio::ConfigOffsetValue{};
    p.no_host = c.no_host;
    p.topology = test::WriteTempFile("pcie_source.json", c.topology);
    ProgramRun r = test::RunInProcess(earlyio::RunPcie, p);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\nbase from  ") + c.source + "\n"), std::string::npos)
        << r.out;
  }
}

// An absent socket is a warning on stderr, in text and JSON alike, as whereis gives it; --quiet
// drops it for the plain "no box" line, and standard output holds nothing but the JSON's
// empty list.
TEST(Reports, MapOfAnAbsentSocketSaysSo) {
  const std::string warning =
      "earlyio map: warning: socket 5 is in neither present map (socket_present_map 0x00000003, "
      "fpga_present_map 0x00000000)\n";
  const std::string none =
      "earlyio map: no box translates without a fatal stop in this selection\n";
  struct Case {
    bool json, quiet;
    std::string out, err;
  };
  for (const Case& c : {Case{false, false, "", warning}, Case{false, true, "", none},
                        Case{true, false, "[]\n", warning}, Case{true, true, "[]\n", none}}) {
    earlyio::MapOptions o;
    o.socket = 5;
    o.json = c.json;
    o.quiet = c.quiet;
    ProgramRun r = test::RunInProcess(earlyio::RunMap, o);
    EXPECT_EQ(r.status, 4) << "nothing there";
    EXPECT_EQ(r.out, c.out) << c.json << c.quiet;
    EXPECT_EQ(r.err, c.err) << c.json << c.quiet;
  }
}

TEST(Reports, OddTopologyValuesWarnOnceEachAndKeepTheStatus) {
  std::string topology = test::WriteTempFile("odd_topology.json", R"({
      "socket_present_map": 1, "stack_bus": [[0, 16, 32, 48, 64, 80]],
      "segment_base": [["0x80000100", 0], ["0xf8000000", 1]],
      "pcie_base": "0x1e0000000",
      "segment_table": [["0x90000000", 0], ["0xfff00000", 0], ["0xf0000000", 0]]})");
  const std::string name = topology + ": ";
  const std::string expected =
      "earlyio map: warning: " + name +
      "segment_base[0]: 0x80000100 is not aligned to 1 MiB\n"
      "earlyio map: warning: " +
      name +
      "segment_base[1]: 0xf8000000 + 256 MiB passes 4 GiB, so addresses wrap\n"
      "earlyio map: warning: " +
      name +
      "segment_base[1]: the high half 0x00000001 is dropped (the module's addresses are 32-bit)\n"
      "earlyio map: warning: " +
      name +
      "pcie_base: the high half 0x00000001 is dropped (the module's addresses are 32-bit)\n"
      "earlyio map: warning: " +
      name + "segment_table[1]: 0xfff00000 + 256 MiB passes 4 GiB, so addresses wrap\n";
  earlyio::MapOptions o;
  o.topology = topology;
  o.json = true;
  ProgramRun r = test::RunInProcess(earlyio::RunMap, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(test::RunInProcess(earlyio::RunMap, earlyio::MapOptions{}).err, "");
}

// Topologies the module takes but cannot use get a warning each: a present socket past the
// three stack_bus rows (socket 2 is the last with one), an instance group size of 0 (the
// divisor of box types 7, 8 and 11), and an empty segment table, which the module reads as a
// table whose Length is 0.
TEST(Reports, TopologiesTheModuleCannotUseWarn) {
  const std::string rows =
      " present but stack_bus has rows for sockets 0 to 2 only: every request there ends in a "
      "fatal stop (Invalid Socket Id)\n";
  struct Case {
    const char* topology;
    std::string warnings;
  };
  const Case cases[] = {
      {R"({"socket_present_map": "0x7"})", ""},
      {R"({"socket_present_map": "0xf"})", "socket_present_map: socket 3 is" + rows},
      {R"({"socket_present_map": "0xffffffff"})", "socket_present_map: sockets 3 to 31 are" + rows},
      {R"({"socket_present_map": "0x29", "fpga_present_map": "0x80000000"})",
       "socket_present_map: sockets 3 and 5 are" + rows + "fpga_present_map: socket 31 is" + rows},
      {R"({"instance_group_size": 0})",
       "instance_group_size: 0 stops every TYPE7, TYPE8 and TYPE11 request whose device or "
       "function divides the instance by it (Invalid Instance Group Size 0.)\n"},
      {R"({"instance_group_size": 1, "segment_table": null})", ""},
      {R"({"segment_table": []})",
       "segment_table: [] is a table whose Length is 0, as null is: the module takes its "
       "built-in segment table\n"},
  };
  for (const Case& c : cases) {
    earlyio::MapOptions o;
    o.topology = test::WriteTempFile("unusable_topology.json", c.topology);
    o.socket = 0;
    o.boxes = {0};
    ProgramRun r = test::RunInProcess(earlyio::RunMap, o);
    std::string expected;
    for (const std::string& line : test::Lines(c.warnings)) {
      expected += "earlyio map: warning: " + o.topology + ": " + line + "\n";
    }
    EXPECT_EQ(r.err, expected) << c.topology;
  }
  // What the first warning says: the module stops every request for socket 3.
  ProgramRun stop = test::RunProgram(
      "csr --box CHA0 --instance 0 --fb 0 --socket 3 --offset 0 --quiet --topology " +
      test::WriteTempFile("four_sockets.json", R"({"socket_present_map": "0xf"})"));
  EXPECT_EQ(stop.status, 3);
  EXPECT_EQ(stop.err, "earlyio csr: fatal stop: Invalid Socket Id 3.\n");
}

}  // namespace
