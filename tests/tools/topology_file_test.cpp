// SPDX-License-Identifier: Apache-2.0
// The topology file fills the host block, the PCD tokens and the cache enable at the offsets
// the module reads; bad files stop with one message naming the file, the key and the value.
#include <gtest/gtest.h>

#include "regaccess/host_block.h"
#include "support/tool_run.h"
#include "tools/vocabulary/input_error.h"
#include "tools/simulation/simulated_platform.h"
#include "tools/input/board_file.h"
#include "tools/input/topology_file.h"

namespace {

using earlyio::InputError;
using earlyio::kHostBlockAddress;
using earlyio::kSegmentTableAddress;
using earlyio::ParseTopologyText;
using earlyio::SimulatedPlatform;

// Address of the topology area inside the host block; the Peek offsets below count from it.
constexpr uint32_t kTopology = kHostBlockAddress + HOST_CSR_TOPOLOGY;

TEST(TopologyFile, FillsHostBlockPcdTokensAndSegmentTable) {
  // Numbers may be given as JSON numbers or as "0x" strings. The second argument is the name that
  // error messages start with.
  SimulatedPlatform platform(ParseTopologyText(R"({
    "cpu_type": 1, "instance_group_size": "0x5",
    "socket_present_map": "0x5", "fpga_present_map": 4,
    "stack_bus": [[1, 2, 3, 4, 5, 6], [7, 8], []],
    "segment_base": [["0x80000000", 0], ["0x10000000", "0x2"]],
    "cache_enable": false,
    "pcie_base": "0x1234567880000000",
    "segment_table": [["0xA0000000", 0], [0, 1]]})",
                                               "t.json"));
  sim::Board& b = platform.board();
  // stack_bus rows take six bytes per socket from +0x02, so socket 1 starts at 0x02 + 6 = +0x08.
  EXPECT_EQ(b.Peek8(kTopology + 0x02), 1);  // socket 0, stack 0
  EXPECT_EQ(b.Peek8(kTopology + 0x07), 6);  // socket 0, stack 5
  EXPECT_EQ(b.Peek8(kTopology + 0x08), 7);  // socket 1, stack 0
  EXPECT_EQ(b.Peek8(kTopology + 0x09), 8);
  // Socket 1's row gives two buses, so its third byte, +0x0A, stays 0. The empty third row leaves
  // all of socket 2's bytes 0.
  EXPECT_EQ(b.Peek8(kTopology + 0x0A), 0);  // missing bytes are 0
  EXPECT_EQ(b.Peek8(kTopology + 0x16), 1);
  EXPECT_EQ(b.Peek32(kTopology + 0x18), 5u);
  EXPECT_EQ(b.Peek32(kTopology + 0x1C), 4u);
  EXPECT_EQ(b.Peek8(kTopology + 0x26), 5);
  // Per the comments below, the high words sit at 0x1B614 and 0x1B618 and the low words at 0x1B61C
  // and 0x1B620: two arrays with a 4-byte stride, high before low.
  EXPECT_EQ(b.Peek32(kHostBlockAddress + 0x1B61C), 0x80000000u);  // low, segment 0
  EXPECT_EQ(b.Peek32(kHostBlockAddress + 0x1B614), 0u);           // high, segment 0
  EXPECT_EQ(b.Peek32(kHostBlockAddress + 0x1B620), 0x10000000u);  // low, segment 1
  EXPECT_EQ(b.Peek32(kHostBlockAddress + 0x1B618), 2u);           // high, segment 1
  // cache_enable false is stored as byte 0 here; the built-in value is 1, as the next two tests
  // show.
  EXPECT_EQ(b.Peek8(kHostBlockAddress + 0x48418), 0);
  // Whatever cache_enable says, these three words start at 0.
  for (uint32_t word : {0x4840Cu, 0x48410u, 0x48414u}) {
    EXPECT_EQ(b.Peek32(kHostBlockAddress + word), 0u) << "cache words start at 0";
  }

  // The full 64-bit pcie_base, including its high half, is kept in the PEI tokens rather than in
  // the host block.
  EXPECT_EQ(b.pei.pcie_base, 0x1234567880000000u);
  // ASSERT, because every read below assumes the table lives at kSegmentTableAddress.
  ASSERT_EQ(b.pei.segment_table, kSegmentTableAddress);
  // Entries are 16 bytes each after a 16-byte header, low word then high word. Entry 0
  // ["0xA0000000", 0] is at +16 and +20, and entry 1 [0, 1] is at +32 and +36.
  EXPECT_EQ(b.Peek32(kSegmentTableAddress + 4), 48u);  // Length: 16 + 16 x 2
  EXPECT_EQ(b.Peek32(kSegmentTableAddress + 16), 0xA0000000u);
  EXPECT_EQ(b.Peek32(kSegmentTableAddress + 20), 0u);
  EXPECT_EQ(b.Peek32(kSegmentTableAddress + 32), 0u);
  EXPECT_EQ(b.Peek32(kSegmentTableAddress + 36), 1u);
}

// null still places a table, with Length 0, and entry 0's 32 bytes must be backed by RAM.
TEST(TopologyFile, NullSegmentTableIsAWritableTableWithLengthZero) {
  SimulatedPlatform platform(ParseTopologyText(R"({"segment_table": null})", "t.json"));
  sim::Board& b = platform.board();
  EXPECT_EQ(b.Peek32(kSegmentTableAddress + 4), 0u);
  EXPECT_NE(b.RamPointer(kSegmentTableAddress, 32), nullptr) << "entry 0 must be writable";
  // Keys left out keep the built-in topology: sockets 0 and 1, their buses, segment bases
  // 0x80000000 and 0x90000000, configuration base 0x80000000, cache on.
  EXPECT_EQ(b.Peek32(kTopology + 0x18), 3u);
  // Built-in bus for socket 1, stack 0, as read at the same offset the first test uses.
  EXPECT_EQ(b.Peek8(kTopology + 0x08), 128);  // socket 1, stack 0
  EXPECT_EQ(b.Peek32(kHostBlockAddress + 0x1B620), 0x90000000u);
  EXPECT_EQ(b.pei.pcie_base, 0x80000000u);
  EXPECT_EQ(b.Peek8(kHostBlockAddress + 0x48418), 1);
}

TEST(TopologyFile, AKeyGivenAloneLeavesTheOthersAtTheirBuiltInValues) {
  SimulatedPlatform platform(ParseTopologyText(R"({"cache_enable": false})", "t.json"));
  sim::Board& b = platform.board();
  EXPECT_EQ(b.Peek8(kHostBlockAddress + 0x48418), 0);
  EXPECT_EQ(b.Peek32(kTopology + 0x18), 3u);
  EXPECT_EQ(b.Peek32(kHostBlockAddress + 0x1B61C), 0x80000000u);
  // CHA0 instance 3, block 1, socket 0: 10:08.3 under segment base 0x80000000.
  earlyio::CsrAnswer a = platform.TranslateCsr(0x00014104, 0x00000003);
  EXPECT_TRUE(b.fatal_stops.empty());
  // Segment base plus bus << 20, device << 15, function << 12 and the offset: 0x80000000 +
  // 0x01000000 + 0x40000 + 0x3000 + 0x104 = 0x81043104.
  EXPECT_EQ(a.address, 0x80000000u + (0x10u << 20) + (0x08u << 15) + (0x3u << 12) + 0x104u);
  // A key given sets its whole value: rows and pairs it leaves out are 0.
  SimulatedPlatform rows(ParseTopologyText(R"({"stack_bus": [[1]]})", "t.json"));
  EXPECT_EQ(rows.board().Peek8(kTopology + 0x02), 1);
  // [[1]] sets only socket 0's stack 0. Its other stacks, and socket 1's row, which is 128 when
  // built in, become 0.
  EXPECT_EQ(rows.board().Peek8(kTopology + 0x03), 0);
  EXPECT_EQ(rows.board().Peek8(kTopology + 0x08), 0);
}

TEST(TopologyFile, BadFilesNameFileKeyAndValue) {
  struct Case {
    const char* text;
    const char* expect;
  };
  // Each expectation is only a fragment that the message must contain. "1e1" is shown as 10.0, and
  // 18446744073709551617, beyond 64 bits, is shown in floating form. Truncated text reports where
  // parsing stopped.
  const Case cases[] = {
      {R"({"cpu_type": 256})", "cpu_type: 256 is out of range (at most 255)"},
      {R"({"socket_present_map": "0x100000000"})", "socket_present_map: 0x100000000 is out"},
      {R"({"stack_bus": [[0, 256]]})", "stack_bus[0][1]: 256 is out of range"},
      {R"({"stack_bus": [[], [], [], []]})", "stack_bus: [[],[],[],[]] is not a list of at most 3"},
      {R"({"stack_bus": [[1, 2, 3, 4, 5, 6, 7]]})", "stack_bus[0]: [1,2,3,4,5,6,7] is not a list"},
      {R"({"segment_base": [["0x80000000"]]})", "segment_base[0]: [\"0x80000000\"] is not a "},
      {R"({"segment_base": [[0, 0], [0, 0], [0, 0]]})", "segment_base: "},
      {R"({"segment_table": [[0, "zz"]]})", "segment_table[0][1]: 'zz' is not a number"},
      {R"({"cache_enable": 1})", "cache_enable: 1 is not true or false"},
      {R"({"pcie_base": -1})", "pcie_base: -1 must be a whole number (line"},
      {R"({"cpu_type": 3.0})", "cpu_type: 3.0 must be a whole number from 0 to 255"},
      {R"({"cpu_type": 1e1})", "cpu_type: 10.0 must be a whole number from 0 to 255"},
      {R"({"pcie_base": 18446744073709551617})",
       "pcie_base: 1.8446744073709552e+19 is out of range"},
      {R"({"stack_buses": []})", "stack_buses: unknown key"},
      {R"([1])", "the file holds [1], not an object of keys"},
      {"{\n  \"cpu_type\": ", "not valid JSON at line 2, column 15"},
  };
  // A case that parses is a failure. An exception other than InputError is not caught here, and
  // gtest fails the test with it.
  for (const Case& c : cases) {
    try {
      ParseTopologyText(c.text, "topo.json");
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const InputError& e) {
      std::string message = e.what();
      // rfind(..., 0) == 0 is a prefix test: every message starts with the file name given to the
      // parser.
      EXPECT_EQ(message.rfind("topo.json: ", 0), 0u) << message;
      EXPECT_NE(message.find(c.expect), std::string::npos) << message;
    }
  }
}

// On a bad file each command exits with status 2, writes nothing to standard output, and prints
// one line prefixed with "earlyio <command>: ". "cache" starts at column 2, just after the "{".
TEST(TopologyFile, ProgramStopsWithStatusTwoOnABadFile) {
  std::string bad = test::WriteTempFile("bad_topology.json", R"({"cache": true})");
  struct Command {
    const char* name;
    const char* args;
  };
  for (const Command& c : {Command{"csr", "--box CHA0 --instance 0 --fb 0 --socket 0 --offset 0"},
                           Command{"pcie", "--segment 0 --offset 0"}, Command{"map", ""}}) {
    test::ProgramRun r =
        test::RunProgram(std::string(c.name) + " " + c.args + " --topology " + bad);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, std::string("earlyio ") + c.name + ": " + bad +
                         ": cache: unknown key (line 1, column 2)\n");
  }
  // Both bit maps refuse a bare number that reads two ways, with both readings.
  for (const std::string key : {"socket_present_map", "fpga_present_map"}) {
    // A string without 0x, such as "10", is refused. The column is key.size() + 6, the column of
    // the value's opening quote: for socket_present_map (18 characters) that is column 24.
    std::string two_ways = test::WriteTempFile("two_ways.json", "{\"" + key + "\": \"10\"}");
    test::ProgramRun r = test::RunProgram("map --topology " + two_ways);
    EXPECT_EQ(r.status, 2) << key;
    EXPECT_EQ(r.out, "") << key;
    EXPECT_EQ(r.err, "earlyio map: " + two_ways + ": " + key +
                         ": '10' reads two ways, 0x10 or decimal 10 (0xa): write it with 0x "
                         "(line 1, column " +
                         std::to_string(key.size() + 6) + ")\n");
  }
  // A file that cannot be opened also gives status 2, with the system's error text after the path.
  test::ProgramRun missing = test::RunProgram("map --topology /nonexistent/topology.json");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "earlyio map: /nonexistent/topology.json: cannot be read: No such file or directory\n");
}

}  // namespace

namespace {

// A refused value is named with its key and the line and column where it starts, in topology
// and board files alike, a byte-order mark before it or not.
TEST(TopologyFile, ARefusedValueGivesItsLineAndColumn) {
  // Unlike the test above, each message must match whole, including the line and column where the
  // refused value starts.
  struct Case {
    std::string text;
    const char* message;
  };
  // Columns count from 1 and point at the value's first character. In the third line "
  // [1, 256]]}", 256 starts at column 21. The byte-order mark is not counted: the value "80000000"
  // still starts at column 15.
  const Case cases[] = {
      {"{\"cpu_type\": 256}",
       "topo.json: cpu_type: 256 is out of range (at most 255) (line 1, column 14)"},
      {"{\n  \"stack_bus\": [[0, 16],\n                [1, 256]]}",
       "topo.json: stack_bus[1][1]: 256 is out of range (at most 255) (line 3, column 21)"},
      {"{\"segment_table\": [[0, 0], [0, \"zz\"]]}",
       "topo.json: segment_table[1][1]: 'zz' is not a number (line 1, column 32)"},
      {"\xEF\xBB\xBF{\"pcie_base\": \"80000000\"}",
       "topo.json: pcie_base: '80000000' reads two ways, 0x80000000 or decimal 80000000 "
       "(0x4c4b400): write it with 0x (line 1, column 15)"},
      {"{\"segment_base\": [[\"0x100000000\", 0]]}",
       "topo.json: segment_base[0][0]: 0x100000000 is out of range (at most 0xffffffff) (line 1, "
       "column 20)"},
      {"{\"segment_base\": [[1]]}",
       "topo.json: segment_base[0]: [1] is not a [low, high] pair (line 1, column 19)"},
  };
  for (const Case& c : cases) {
    try {
      earlyio::ParseTopologyText(c.text, "topo.json");
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const earlyio::InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Board files report the same way, with nested keys joined by a dot: "cpu.cf8", whose value
  // starts at column 17.
  try {
    earlyio::ParseBoardText("{\"cpu\": {\"cf8\": \"0x8000000g\"}}", "board.json");
    ADD_FAILURE() << "accepted";
  } catch (const earlyio::InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "board.json: cpu.cf8: '0x8000000g' is not a number (line 1, column 17)");
  }
}

}  // namespace
