// What the readable reports and the warnings say about odd requests and topologies: fatal stops
// numbered on stdout as on stderr, bus/device/function in lspci form, where a PCI Express base
// came from and whether it was a fallback, an absent socket, and one warning line for each
// value of a topology that the module's 32-bit addresses bend.
#include <gtest/gtest.h>

#include "tests/tools/tool_run.h"
#include "tools/commands/csr_command.h"
#include "tools/commands/map_command.h"
#include "tools/commands/pcie_command.h"

namespace {

using test::ProgramRun;

ProgramRun Csr(const char* box, const char* instance, const std::string& topology = "") {
  earlyio::CsrOptions o;
  o.box = box;
  o.instance = instance;
  o.fb = "1";
  o.socket = "0";
  o.offset = "0x104";
  o.topology = topology;
  return test::RunInProcess(earlyio::RunCsr, o);
}

TEST(Reports, FatalStopsShowNumberedInTheReadableReport) {
  ProgramRun one = Csr("CHA0", "28");
  EXPECT_EQ(one.status, 3);
  EXPECT_NE(one.out.find("\nfatal      Invalid CHA Box Instance Number 28.\n"), std::string::npos)
      << one.out;
  EXPECT_EQ(one.err, "earlyio csr: fatal stop: Invalid CHA Box Instance Number 28.\n");

  // Box type 21 is beyond every table: the device and function lookups stop with one text.
  ProgramRun two = Csr("21", "0");
  EXPECT_EQ(two.status, 3);
  EXPECT_NE(two.out.find("\nfatal 1    Invalid BoxType 21.\n"
                         "fatal 2    Invalid Box Type 21.\n"
                         "fatal 3    Invalid Box Type 21.\n"),
            std::string::npos)
      << two.out;
  EXPECT_EQ(two.err,
            "earlyio csr: fatal stop 1 of 3: Invalid BoxType 21.\n"
            "earlyio csr: fatal stop 2 of 3: Invalid Box Type 21.\n"
            "earlyio csr: fatal stop 3 of 3: Invalid Box Type 21.\n");
}

TEST(Reports, BusDeviceFunctionInLspciFormEverywhere) {
  ProgramRun csr = Csr("CHA0", "3");
  EXPECT_NE(csr.out.find("\nlocation   10:08.3 (bus 0x10, device 0x08, function 0x3)\n"),
            std::string::npos)
      << csr.out;
  earlyio::PcieOptions p;
  p.segment = "1";
  p.offset = "0x000f8080";
  ProgramRun pcie = test::RunInProcess(earlyio::RunPcie, p);
  EXPECT_EQ(pcie.out.substr(0, pcie.out.find('\n')),
            "request    segment 1, offset 0x000f8080 (00:1f.0, register 0x080)");
  ProgramRun boot = test::RunProgram("boot");
  EXPECT_NE(boot.out.find("\nLPC bridge 00:1f.0 "), std::string::npos) << boot.out;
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
    p.segment = c.segment;
    p.offset = std::string(1, '0');  // not a literal: g++ 12 -O3 warns falsely (-Wrestrict)
    p.no_host = c.no_host;
    p.topology = test::WriteTempFile("pcie_source.json", c.topology);
    ProgramRun r = test::RunInProcess(earlyio::RunPcie, p);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\nbase from  ") + c.source + "\n"), std::string::npos)
        << r.out;
  }
}

TEST(Reports, MapOfAnAbsentSocketSaysSo) {
  earlyio::MapOptions o;
  o.socket = "5";
  ProgramRun r = test::RunInProcess(earlyio::RunMap, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "Socket 5 is in neither present map (socket_present_map 0x00000003, fpga_present_map "
            "0x00000000).");
  o.json = true;
  r = test::RunInProcess(earlyio::RunMap, o);
  EXPECT_EQ(r.err,
            "earlyio map: warning: socket 5 is in neither present map (socket_present_map "
            "0x00000003, fpga_present_map 0x00000000)\n");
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

}  // namespace
