// SPDX-License-Identifier: Apache-2.0
// `earlyio boot`: the JSON document is an interface that tools parse, and bad input must stop
// with one line naming the file, the key and the value.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "support/tool_run.h"
#include "tools/commands/boot_command.h"

namespace {

using nlohmann::json;

using BootResult = test::ProgramRun;

std::string WriteFile(const std::string& name, const std::string& text) {
  return test::WriteTempFile(name, text);
}

BootResult Boot(const earlyio::BootOptions& options) {
  return test::RunInProcess(earlyio::RunBoot, options);
}

TEST(BootCommand, JsonReportOnTheDefaultBoard) {
  BootResult r = Boot({.json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  json doc = json::parse(r.out);
  EXPECT_EQ(doc["status"], 0);
  EXPECT_EQ(doc["lpc"], json::parse(R"({"io_decode": 0, "io_enable": 5120,
                                        "gen_range": [2561, 0, 0, 0]})"));
  EXPECT_EQ(doc["mirrors"], json::parse(R"({"io_decode": 0, "io_enable": 5120,
                                            "gen_range": [2561, null, null, null]})"));
  EXPECT_EQ(doc["superio"], json::parse(R"({"config_mode": false,
      "global": {"0x24": 0, "0x2a": 0},
      "ldn": {"5": {"0x30": 1, "0x60": 0, "0x61": 96, "0x62": 0, "0x63": 100,
                    "0x70": 1, "0x72": 12, "0xf0": 131}}})"));
  EXPECT_EQ(doc["cpu"], json::parse(R"({"interrupts_enabled": false, "cf8": 0})"));
  EXPECT_FALSE(doc.contains("trace"));
}

TEST(BootCommand, JsonTraceFollowsTheDocumentedShape) {
  std::string board = WriteFile("boot_board.json", R"({
    "cpu": {"interrupts_enabled": true, "cf8": "0x80000000"},
    "lpc": {"io_decode": "0x0000", "io_enable": "0x0000", "gen_range": [0, 0, 0, 0]},
    "superio": {"0x24": "0xff", "0x2a": "0xff"}})");
  BootResult r = Boot({.board_file = board, .trace = true, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  json doc = json::parse(r.out);
  json expected_start = json::parse(R"([
    {"op": "irq_disable"},
    {"op": "in",  "port": 3320, "width": 32, "value": 2147483648},
    {"op": "out", "port": 3320, "width": 32, "value": 2147547264},
    {"op": "in",  "port": 3324, "width": 16, "value": 0},
    {"op": "out", "port": 3320, "width": 32, "value": 2147483648},
    {"op": "irq_enable"},
    {"op": "irq_disable"},
    {"op": "in",  "port": 3320, "width": 32, "value": 2147483648},
    {"op": "out", "port": 3320, "width": 32, "value": 2147547264},
    {"op": "out", "port": 3324, "width": 16, "value": 0},
    {"op": "out", "port": 3320, "width": 32, "value": 2147483648},
    {"op": "irq_enable"},
    {"op": "store", "address": 4260308848, "address_hex": "0xfdef2770", "width": 16,
     "value": 0}])");
  // The raw keys keep their shape; each entry also carries its sequence number and meaning.
  json trace = doc["trace"];
  for (size_t i = 0; i < trace.size(); ++i) {
    EXPECT_EQ(trace[i]["seq"], i + 1);
    EXPECT_TRUE(trace[i]["meaning"].is_string());
    trace[i].erase("seq");
    trace[i].erase("meaning");
  }
  ASSERT_GT(trace.size(), expected_start.size());
  for (size_t i = 0; i < expected_start.size(); ++i) {
    EXPECT_EQ(trace[i], expected_start[i]) << "trace element " << i;
  }
  EXPECT_EQ(trace.back(), json::parse(R"({"op": "out", "port": 46, "width": 8, "value": 170})"));
  EXPECT_EQ(doc["superio"]["global"], json::parse(R"({"0x24": 191, "0x2a": 254})"));
  EXPECT_EQ(doc["cpu"], json::parse(R"({"interrupts_enabled": true, "cf8": 2147483648})"));
}

// A generic range's ports are given only while its enable bit (bit 0) is set: range 2 holds a
// base and a mask but is off; range 3, the same with the bit set, gives 0xd00 to 0xd07.
TEST(BootCommand, JsonGivesPortsOnlyForEnabledGenericRanges) {
  std::string board = WriteFile("boot_disabled_range.json",
                                R"({"lpc": {"gen_range": [0, 0, "0x00040c00", "0x00040d01"]}})");
  BootResult r = Boot({.board_file = board, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  const json ranges = json::parse(r.out)["lpc_fields"]["gen_range"];
  EXPECT_EQ(ranges[2]["enabled"], false);
  EXPECT_EQ(ranges[2]["ports"], json::array());
  EXPECT_EQ(ranges[3]["enabled"], true);
  EXPECT_EQ(ranges[3]["ports"], json::parse("[[3328, 3335]]"));
}

TEST(BootCommand, JsonGivesBeforeValuesMirrorsAndSuperIoChanges) {
  std::string board = WriteFile("boot_before.json", R"({
    "lpc": {"io_decode": "0x0010", "io_enable": "0x0001", "gen_range": [0, "0x000c0b01", 0, 0]},
    "superio": {"0x24": "0xff"}})");
  BootResult r = Boot({.board_file = board, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  json doc = json::parse(r.out);
  EXPECT_EQ(doc["lpc_before"], json::parse(R"({"io_decode": 16, "io_enable": 1,
                                               "gen_range": [0, 789249, 0, 0]})"));
  // The hub's mirrors: 0xfdef2770 and 0xfdef2774 (16-bit), 0xfdef2730 + 4 x index (32-bit).
  EXPECT_EQ(doc["mirror_stores"], json::parse(R"({
    "io_decode": {"address": 4260308848, "address_hex": "0xfdef2770", "width": 16, "stores": 3},
    "io_enable": {"address": 4260308852, "address_hex": "0xfdef2774", "width": 16, "stores": 3},
    "gen_range": [{"address": 4260308784, "address_hex": "0xfdef2730", "width": 32, "stores": 1},
                  {"address": 4260308788, "address_hex": "0xfdef2734", "width": 32, "stores": 0},
                  {"address": 4260308792, "address_hex": "0xfdef2738", "width": 32, "stores": 0},
                  {"address": 4260308796, "address_hex": "0xfdef273c", "width": 32, "stores": 0}]})"));
  EXPECT_EQ(doc["superio_before"]["global"]["0x24"], 0xFF);
  EXPECT_EQ(doc["superio_before"]["ldn"]["5"]["0x61"], 0);
  // After: serial A (bit 0) at code 0 of bits 2:0, serial B code 1 of bits 6:4 (0x2f8), the
  // keyboard controller and the Super I/O pair; range 1 keeps 0x0b00 with mask 0x0c.
  const json& fields = doc["lpc_fields"];
  EXPECT_EQ(fields["io_decode"][1], json::parse(R"({"name": "SERIAL_B", "code": 1,
                                                    "ports": [[760, 767]]})"));
  std::vector<std::string> enabled;
  for (const json& bit : fields["io_enable"]) {
    enabled.push_back(bit["name"]);
  }
  EXPECT_EQ(enabled, (std::vector<std::string>{"SERIAL_A", "KBC", "SUPERIO_2E"}));
  EXPECT_EQ(fields["gen_range"][1]["ports"], json::parse("[[2816, 2831]]"));
  EXPECT_EQ(fields["gen_range"][0]["ports"], json::parse("[[2560, 2563]]"));
  // Every register the script wrote, with the value the chip held before and after.
  json changes = doc["superio_changes"];
  ASSERT_EQ(changes.size(), 11u) << changes.dump();
  EXPECT_EQ(changes[0], json::parse(R"j({"register": "index 0x24 (chip register)", "index": 36,
                                       "before": 255, "after": 191, "meaning": "",
                                       "meaning_before": ""})j"));
  EXPECT_EQ(changes[2]["meaning"], "logical device 5");
  EXPECT_EQ(changes[4], json::parse(R"j({"register":
      "logical device 5 index 0x61 (I/O base 0, low byte)", "index": 97, "device": 5,
      "before": 0, "after": 96, "meaning": "I/O base 0 = 0x0060",
      "meaning_before": "I/O base 0 = 0x0000"})j"));
  EXPECT_EQ(changes[7]["meaning"], "interrupt 1");
  EXPECT_EQ(changes[8]["meaning"], "interrupt 12");
  EXPECT_EQ(changes[9]["meaning"], "active");
}

TEST(BootCommand, TextReportShowsRegistersSuperIoAndCpu) {
  BootResult r = Boot({.trace = true});
  ASSERT_EQ(r.status, 0);
  for (const char* line :
       {"EarlyIoInitEntry returned 0x00000000 (success)",
        "LPC_IO_ENABLE    0x82    0x0000      0x1400      0x1400 (16-bit, 3 stores)",
        "enabled, base 0x0a00, mask 0x00: ports 0x0a00-0x0a03",
        "I/O bases 0x0060 and 0x0064, interrupts 1 and 12, active", "configuration mode left: yes",
        "interrupt flag as before: yes", "out   0xcf8  32  0x8000f880"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // The Super I/O rows by their Plug and Play ISA names: 0x07 selects the logical device, 0x30
  // activates it, 0x60-0x63 are I/O bases 0 and 1 (high byte first), 0x70 and 0x72 the
  // interrupt request levels 0 and 1.
  for (const char* row : {
           "  index 0x07 (logical device select)                   0x00    0x05    "
           "logical device 5 (was logical device 0)\n",
           "  logical device 5 index 0x60 (I/O base 0, high byte)  0x00    0x00    "
           "I/O base 0 = 0x0060 (was I/O base 0 = 0x0000)\n",
           "  logical device 5 index 0x61 (I/O base 0, low byte)   0x00    0x60    "
           "I/O base 0 = 0x0060 (was I/O base 0 = 0x0000)\n",
           "  logical device 5 index 0x62 (I/O base 1, high byte)  0x00    0x00    "
           "I/O base 1 = 0x0064 (was I/O base 1 = 0x0000)\n",
           "  logical device 5 index 0x63 (I/O base 1, low byte)   0x00    0x64    "
           "I/O base 1 = 0x0064 (was I/O base 1 = 0x0000)\n",
           "  logical device 5 index 0x70 (interrupt 0)            0x00    0x01    "
           "interrupt 1 (was no interrupt)\n",
           "  logical device 5 index 0x72 (interrupt 1)            0x00    0x0c    "
           "interrupt 12 (was no interrupt)\n",
           "  logical device 5 index 0x30 (activate)               0x00    0x01    "
           "active (was inactive)\n",
       }) {
    EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
  }
}

TEST(BootCommand, BadBoardFilesStopWithOneLineNamingFileKeyAndValue) {
  struct Case {
    const char* text;
    const char* expect;  // must appear in the message
  };
  const Case cases[] = {
      {R"({"lpc": {"io_decode": "0x10000"}})", "lpc.io_decode: 0x10000 is out of range"},
      {R"({"lpc": {"io_enable": 65536}})", "lpc.io_enable: 65536 is out of range"},
      {R"({"lpc": {"gen_range": [1, 2, 3, 4, 5]}})", "lpc.gen_range: [1,2,3,4,5]"},
      {R"({"lpc": {"gen_range": ["0x1", "zz"]}})", "lpc.gen_range[1]: 'zz' is not a number"},
      {R"({"cpu": {"cf8": "0x100000000"}})", "cpu.cf8: 0x100000000 is out of range"},
      {R"({"cpu": {"interrupts_enabled": 1}})", "cpu.interrupts_enabled: 1 is not true"},
      {R"({"cpu": {"speed": 1}})", "cpu.speed: unknown key"},
      {R"({"board": {}})", "board: unknown key"},
      {R"({"superio": {"0x30": 1}})", "superio.0x30: unknown key"},
      // The logical device select is the script's to write, under either spelling.
      {R"({"superio": {"0x07": 5}})", "superio.0x07: the logical device select is not settable"},
      {R"({"superio": {"7": 0}})", "superio.7: the logical device select is not settable"},
      {R"({"superio": {"0x24": 256}})", "superio.0x24: 256 is out of range"},
      {R"({"lpc": )", "not valid JSON"},
  };
  for (const Case& c : cases) {
    std::string path = WriteFile("bad_board.json", c.text);
    BootResult r = Boot({.board_file = path, .json = true});
    EXPECT_EQ(r.status, 2) << c.text;
    EXPECT_TRUE(r.out.empty()) << c.text;
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  BootResult missing = Boot({.board_file = "/nonexistent/board.json"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("/nonexistent/board.json: cannot be read"), std::string::npos);
}

TEST(BootCommand, ProgramExitsWithTwoOnBadInputAndPrintsNothingOnStdout) {
  std::string bad = WriteFile("bad_cli_board.json", R"({"lpc": {"io_decode": 70000}})");
  for (const std::string& args :
       {"boot --board " + bad, std::string("boot --no-such-option"), std::string("")}) {
    test::ProgramRun r = test::RunProgram(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
  EXPECT_EQ(test::RunProgram("boot").status, 0);
}

}  // namespace

namespace {

// With every generic range already enabled for other ports, the entry cannot open its window
// at 0x0A00 and goes on (its status stays success); the report says which window and why.
TEST(BootCommand, AWindowTheEntryCouldNotOpenIsNamedWithItsReason) {
  std::string board = WriteFile("boot_ranges_taken.json",
                                R"({"lpc":{"gen_range":["0xb01","0xc01","0xd01","0xe01"]}})");
  BootResult text = Boot({.board_file = board});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("EarlyIoInitEntry returned 0x00000000 (success)\n"
                           "  not opened: ports 0x0a00-0x0a03: all four generic ranges "
                           "(LPC_GEN_RANGE0-3) were already enabled, for ports 0x0b00-0x0b03, "
                           "0x0c00-0x0c03, 0x0d00-0x0d03, 0x0e00-0x0e03\n\n",
                           0),
            0u)
      << text.out;
  BootResult json_run = Boot({.board_file = board, .json = true});
  ASSERT_EQ(json_run.status, 0);
  json doc = json::parse(json_run.out);
  EXPECT_EQ(doc["status"], 0);
  EXPECT_EQ(doc["not_opened"],
            json::parse(R"([{"ports": [[2560, 2563]], "reason": "all four generic ranges )"
                        R"((LPC_GEN_RANGE0-3) were already enabled, for ports 0x0b00-0x0b03, )"
                        R"(0x0c00-0x0c03, 0x0d00-0x0d03, 0x0e00-0x0e03"}])"));

  // One range free: the window opens, and nothing is reported missing.
  std::string one_free =
      WriteFile("boot_one_free.json", R"({"lpc":{"gen_range":["0xb01","0xc01","0xd01",0]}})");
  BootResult opened = Boot({.board_file = one_free, .json = true});
  EXPECT_EQ(json::parse(opened.out)["not_opened"], json::array());
  EXPECT_EQ(Boot({}).out.find("not opened"), std::string::npos);
}

}  // namespace

// GEN_RANGE0 decodes 0xa00-0xaff (mask 0xfc) before the entry, which writes 0xa00-0xa03 there:
// the 252 ports it stops decoding are named, in the text and in the JSON.
TEST(BootCommand, AWindowTheEntryNarrowedIsNamed) {
  std::string board =
      WriteFile("boot_narrowed.json", R"({"lpc":{"gen_range":["0x00fc0a01",0,0,0]}})");
  BootResult text = Boot({.board_file = board});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("EarlyIoInitEntry returned 0x00000000 (success)\n"
                           "  narrowed: ports 0x0a04-0x0aff: decoded by LPC_GEN_RANGE0 before the "
                           "entry, by nothing after it\n\n",
                           0),
            0u)
      << text.out;
  json doc = json::parse(Boot({.board_file = board, .json = true}).out);
  EXPECT_EQ(doc["not_opened"], json::array());
  EXPECT_EQ(doc["narrowed"],
            json::parse(R"([{"ports": [[2564, 2815]], "reason": "decoded by LPC_GEN_RANGE0 )"
                        R"(before the entry, by nothing after it"}])"));
  // A window the entry leaves as wide as it was, or widens, is not named.
  std::string same = WriteFile("boot_same.json", R"({"lpc":{"gen_range":["0x00000a01",0,0,0]}})");
  EXPECT_EQ(json::parse(Boot({.board_file = same, .json = true}).out)["narrowed"], json::array());
}
