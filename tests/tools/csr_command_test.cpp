// SPDX-License-Identifier: Apache-2.0
// `earlyio csr`: single requests and batches answer what the module's own translation gives
// through the operation table, cache included; bad input and fatal stops end as documented.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "regaccess/access_table.h"
#include "regaccess/box_lookup.h"
#include "regaccess/records.h"
#include "sim/board.h"
#include "support/host_block.h"
#include "support/csr_words.h"
#include "support/command_line_run.h"
#include "support/tool_run.h"
#include "tools/commands/csr_command.h"

namespace {

using test::Lines;

using nlohmann::json;

using CommandRun = test::ProgramRun;

// A request as the command line writes it: each option's words, read by the program.
struct CsrArgs {
  std::optional<std::string> box, instance, fb, socket, offset, size, reserved;
  std::string topology, batch;
  bool json = false, quiet = false;
};

CommandRun Csr(const CsrArgs& o, const std::string& input = "") {
  std::vector<std::string> words{"csr"};
  const std::pair<const char*, const std::optional<std::string>*> values[] = {
      {"--box", &o.box},          {"--instance", &o.instance}, {"--fb", &o.fb},
      {"--socket", &o.socket},    {"--offset", &o.offset},     {"--size", &o.size},
      {"--reserved", &o.reserved}};
  for (const auto& [name, value] : values) {
    if (*value) {
      words.insert(words.end(), {name, **value});
    }
  }
  for (const auto& [name, value] : {std::pair{"--topology", &o.topology}, {"--batch", &o.batch}}) {
    if (!value->empty()) {
      words.insert(words.end(), {name, *value});
    }
  }
  if (o.json) {
    words.push_back("--json");
  }
  if (o.quiet) {
    words.push_back("--quiet");
  }
  return test::RunWords(words, input);
}

CsrArgs Request(const char* box, const char* instance, const char* fb, const char* socket,
                const char* offset) {
  CsrArgs o;
  o.box = box;
  o.instance = instance;
  o.fb = fb;
  o.socket = socket;
  o.offset = offset;
  return o;
}

CsrArgs Batch(const std::string& topology = "") {
  CsrArgs o;
  o.batch = std::string(1, '-');  // not a literal: g++ 12 -O3 warns falsely (-Wrestrict)
  o.topology = topology;
  return o;
}

TEST(CsrCommand, ReadableAnswerOnTheDefaultTopology) {
  CommandRun r = Csr(Request("CHA0", "3", "1", "0", "0x104"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "request    box CHA0 (type 0), instance 3, functional block 1, socket 0, offset "
            "0x104, 32-bit\n"
            "record     CsrOffset 0x00014104, location 0x00000003\n"
            "location   10:08.3 (bus 0x10, device 0x08, function 0x3)\n"
            "segment    0, base 0x80000000\n"
            "address    0x81043104\n"
            "width      32-bit (Attribute 0x00000200)\n"
            "cache      miss (enabled)\n");
}

// The batch line's answer, after the box's name and type number (box type 17 is IIO_VTD in the
// public header's enumeration).
TEST(CsrCommand, JsonAnswerNamesTheBoxThenGivesTheBatchLine) {
  CsrArgs o = Request("box_iio_vtd", "2", "0", "1", "0x10");
  o.size = "64";
  o.json = true;
  CommandRun r = Csr(o);
  ASSERT_EQ(r.status, 0) << r.err;
  // VTD instance 2 sits on stack 2 of socket 1 (bus 160), device 5; segment 1 at 0x90000000:
  // 0x90000000 + (160 << 20 | 5 << 15 | 0x10).
  EXPECT_EQ(r.out,
            "{\"box\": \"IIO_VTD\", \"box_type\": 17, \"instance\": 2, \"fb\": 0, \"socket\": 1, "
            "\"offset\": 16, \"size\": 64, \"reserved\": 0, \"csr_offset\": 285237264, "
            "\"location\": 258, \"address\": 2583855120, \"address_hex\": \"0x9a028010\", "
            "\"attribute\": 768, \"width\": 64, \"cache_hit\": false, \"cache_enabled\": true, "
            "\"bus\": 160, "
            "\"device\": 5, \"function\": 0, \"segment\": 1, \"base\": 2415919104, "
            "\"base_hex\": \"0x90000000\", \"fallback\": false, \"fatal\": []}\n");
}

// Fatal stops end with status 3: one line each on stderr (numbered when there are several),
// numbered as on stdout in the readable report, and with format, arguments and message in JSON.
TEST(CsrCommand, FatalStopsGoToStderrWithStatusThreeAndShowInTheReport) {
  struct Case {
    CsrArgs request;
    bool json;
    std::string err;
    std::vector<std::string> out_has;  // for JSON: the whole output
  };
  const std::string cha28 = "Invalid CHA Box Instance Number 28.";
  const std::string one = "earlyio csr: fatal stop: " + cha28 + "\n";
  const std::string box21 =
      "earlyio csr: fatal stop 1 of 3: Invalid BoxType 21.\n"
      "earlyio csr: fatal stop 2 of 3: Invalid Box Type 21.\n"
      "earlyio csr: fatal stop 3 of 3: Invalid Box Type 21.\n";
  const Case cases[] = {
      // CHA instance 28: device 0, function 0 on stack 1's bus 0x10.
      {Request("CHA0", "28", "1", "0", "0x104"),
       false,
       one,
       {"address    none: the translation ended in a fatal stop\n",
        "\nfatal      " + cha28 + "\n"}},
      {Request("CHA0", "28", "1", "0", "0x104"),
       true,
       one,
       {"{\"box\": \"CHA0\", \"box_type\": 0, \"instance\": 28, \"fb\": 1, \"socket\": 0, "
        "\"offset\": 260, \"size\": 32, \"reserved\": 0, \"csr_offset\": 82180, \"location\": 28, "
        "\"address\": null, \"address_hex\": null, \"attribute\": 512, \"width\": 32, "
        "\"cache_hit\": false, \"cache_enabled\": true, \"bus\": 16, \"device\": 0, \"function\": "
        "0, "
        "\"segment\": 0, \"base\": 2147483648, \"base_hex\": \"0x80000000\", \"fallback\": false, "
        "\"fatal\": [{\"format\": "
        "\"\\nInvalid CHA Box Instance Number %d. \\n\", \"args\": [28], \"message\": "
        "\"" +
        cha28 + "\"}]}\n"}},
      // A box type beyond every table stops in all three lookups, in order.
      {Request("21", "0", "1", "0", "0x104"),
       false,
       box21,
       {"\nfatal 1    Invalid BoxType 21.\n"
        "fatal 2    Invalid Box Type 21.\n"
        "fatal 3    Invalid Box Type 21.\n"}},
      {Request("200", "0", "0", "0", "0"),
       false,
       "earlyio csr: fatal stop 1 of 3: Invalid BoxType 200.\n"
       "earlyio csr: fatal stop 2 of 3: Invalid Box Type 200.\n"
       "earlyio csr: fatal stop 3 of 3: Invalid Box Type 200.\n",
       {}},
  };
  for (const Case& c : cases) {
    CsrArgs o = c.request;
    o.json = c.json;
    SCOPED_TRACE(*o.box + " instance " + *o.instance + (c.json ? " --json" : ""));
    CommandRun r = Csr(o);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.err);
    if (c.json) {
      EXPECT_EQ(std::vector<std::string>{r.out}, c.out_has);
      continue;
    }
    for (const std::string& piece : c.out_has) {
      EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\nin\n" << r.out;
    }
  }
}

TEST(CsrCommand, BadValuesStopWithOneLineAndNothingOnStdout) {
  struct Case {
    CsrArgs options;
    const char* err;
  };
  CsrArgs size = Request("CHA0", "0", "0", "0", "0");
  size.size = "12";
  CsrArgs reserved = Request("CHA0", "0", "0", "0", "0");
  reserved.reserved = "0x10000";
  CsrArgs missing = Request("CHA0", "0", "0", "0", "0");
  missing.fb.reset();
  CsrArgs mixed = Batch();
  mixed.box = "CHA0";
  const Case cases[] = {
      {Request("CHA9", "0", "0", "0", "0"),
       "--box: 'CHA9' is not a number 0 to 255 or a box type name such as CHA0 or "
       "BOX_IIO_PCIE"},
      {Request("256", "0", "0", "0", "0"), "--box: 256 is out of range (at most 255)"},
      {Request("CHA0", "256", "0", "0", "0"), "--instance: 256 is out of range (at most 255)"},
      {Request("CHA0", "0", "0x100", "0", "0"), "--fb: 0x100 is out of range (at most 255)"},
      {Request("CHA0", "0", "0", "256", "0"), "--socket: 256 is out of range (at most 255)"},
      {Request("CHA0", "0", "0", "0", "0x1000"),
       "--offset: 0x1000 is out of range (at most 0xfff)"},
      {Request("CHA0", "0", "0", "0", "-1"),
       "--offset: '-1' must be a whole number from 0 to 0xfff"},
      {Request("CHA0", "3.0", "0", "0", "0"),
       "--instance: '3.0' must be a whole number from 0 to 255"},
      {Request("CHA0", "0", "1e1", "0", "0"), "--fb: '1e1' must be a whole number from 0 to 255"},
      {Request("CHA0", "0", "18446744073709551617", "0", "0"),
       "--fb: 18446744073709551617 is out of range (at most 255)"},
      {Request("CHA0", "x", "0", "0", "0"), "--instance: 'x' is not a number"},
      {size, "--size: 12 is not a width in bits (8, 16, 32 or 64)"},
      {reserved, "--reserved: 0x10000 is out of range (at most 0xffff)"},
      {missing, "--fb is required (or --batch FILE)"},
      {CsrArgs(), "--box, --instance, --fb, --socket and --offset are required (or --batch FILE)"},
      {mixed, "--batch takes its requests from the file"},
  };
  for (const Case& c : cases) {
    CommandRun r = Csr(c.options);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err.rfind(std::string("earlyio csr: ") + c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST(CsrCommand, BoxNamesInAnyCaseWithOrWithoutPrefix) {
  for (const char* box : {"IIO_PCIE", "iio_pcie", "BOX_IIO_PCIE", "Box_Iio_Pcie", "14", "0xe"}) {
    CsrArgs o = Request(box, "5", "0", "0", "0");
    o.json = true;
    CommandRun r = Csr(o);
    ASSERT_EQ(r.status, 0) << box << ": " << r.err;
    // IIO_PCIE instance 5: stack 2 (bus 32), device 0, function 0 from the table.
    EXPECT_EQ(json::parse(r.out)["bus"], 32) << box;
  }
}

// The topology of the line-for-line check, and the same host block built with the tests' own
// fixture.
constexpr const char* kCheckTopology = R"({
  "cpu_type": 0, "instance_group_size": 2,
  "socket_present_map": "0x3", "fpga_present_map": "0x4",
  "stack_bus": [[1, 17, 33, 49, 65, 81], [129, 145, 161, 177, 193, 209], [5, 6, 7, 8, 9, 10]],
  "segment_base": [["0xC0000000", 0], [0, 0]],
  "cache_enable": true, "pcie_base": "0xE0000000", "segment_table": null})";

void BuildCheckHostBlock(test::HostBlock& host) {
  host.SetCpuType(0)
      .SetInstanceGroupSize(2)
      .SetSocketPresentMap(3)
      .SetFpgaPresentMap(4)
      .SetStackBuses(0, {1, 17, 33, 49, 65, 81})
      .SetStackBuses(1, {129, 145, 161, 177, 193, 209})
      .SetStackBuses(2, {5, 6, 7, 8, 9, 10})
      .SetSegmentBase(0, 0xC0000000)
      .SetCacheEnable(1);
}

struct Expected {
  uint32_t address;
  uint32_t attribute;
  bool hit;
  uint32_t bus, device, function;
  std::vector<sim::FatalRecord> stops;
};

// What the operation table's CSR get-address gives for a record on its own board; a miss
// stores the cache words, so a translation without stores was a hit. Bus, device and function
// come from the lookups themselves.
Expected Translate(sim::Board& board, test::HostBlock& host, uint32_t csr_offset,
                   uint32_t location) {
  CsrAddress record = {csr_offset,
                       static_cast<uint8_t>(location),
                       static_cast<uint8_t>(location >> 8),
                       static_cast<uint16_t>(location >> 16),
                       0,
                       host.host()};
  board.trace.clear();
  board.fatal_stops.clear();
  Expected e{};
  RegisterAccessTable.GetAddress[ADDR_CSR](0, 0, &record, &e.address);
  e.attribute = record.Attribute;
  e.hit = true;
  for (const sim::Access& a : board.trace) {
    e.hit = e.hit && a.op != sim::Op::Store;
  }
  e.stops = board.fatal_stops;
  uint8_t box = static_cast<uint8_t>(csr_offset >> 24);
  uint8_t fb = static_cast<uint8_t>(csr_offset >> 16);
  e.bus = LookupBoxBus(host.host(), record.SocketId, box, record.BoxInstance, fb, host.topology()) &
          0xFF;
  e.device = LookupBoxDevice(host.host(), box, record.BoxInstance, fb, host.topology()) & 0x1F;
  e.function = LookupBoxFunction(host.host(), box, record.BoxInstance, fb, host.topology()) & 7;
  return e;
}

TEST(CsrCommand, BatchGivesWhatTheModuleGivesLineForLine) {
  // Fields and raw lines; same-page runs, a Reserved that differs, size changes, every box
  // type, refused instances and sockets, the FPGA socket and a box type beyond the table.
  std::string input;
  std::vector<std::pair<uint32_t, uint32_t>> records;
  auto add = [&](uint32_t box, uint32_t instance, uint32_t fb, uint32_t socket, uint32_t offset,
                 uint32_t size, uint32_t reserved, bool raw) {
    uint32_t csr_offset = csrtest::CsrOffsetWord(box, fb, size, offset);
    uint32_t location = csrtest::CsrLocationWord(instance, socket, reserved);
    records.push_back({csr_offset, location});
    char line[200];
    if (raw) {
      std::snprintf(line, sizeof line, "{\"csr_offset\": \"0x%08x\", \"location\": %u}\n",
                    csr_offset, location);
    } else {
      std::snprintf(line, sizeof line,
                    "{\"box\": %u, \"instance\": \"%u\", \"fb\": %u, \"socket\": %u, "
                    "\"offset\": \"0x%x\", \"size\": %u, \"reserved\": %u}\n",
                    box, instance, fb, socket, offset, 8u << size, reserved);
    }
    input += line;
  };
  for (uint32_t box = 0; box <= 21; ++box) {
    for (uint32_t instance : {0u, 1u, 2u, 5u, 9u, 21u, 28u}) {
      add(box, instance, instance % 6, instance % 3, 0x40, 2, 0, instance % 2);
      add(box, instance, instance % 6, instance % 3, 0x44, 2, 0, false);  // same page
      add(box, instance, instance % 6, instance % 3, 0x44, 2, 1, true);   // Reserved differs
      add(box, instance, instance % 6, instance % 3, 0x48, 3, 1, false);  // size differs
    }
  }
  add(0, 0, 0, 0, 0x10, 0, 0, false);  // the cache words' first contents are a page too

  std::string topology = test::WriteTempFile("check_topology.json", kCheckTopology);
  CommandRun r = Csr(Batch(topology), input);
  ASSERT_TRUE(r.status == 0 || r.status == 3) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), records.size());

  sim::Board board;
  sim::BoardScope scope(board);
  test::HostBlock host(board);
  BuildCheckHostBlock(host);
  board.AddRam(0x00080000, 0x10000);
  board.AddRam(0x00200000, 0x100);
  board.InstallPei(0x00088000, 0xE0000000, 0x00200000);
  bool any_hit = false, any_stop = false;
  for (size_t i = 0; i < records.size(); ++i) {
    Expected e = Translate(board, host, records[i].first, records[i].second);
    json line = json::parse(lines[i]);
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
    // After a fatal stop the module's answer is no register's address.
    EXPECT_EQ(line["address"], e.stops.empty() ? json(e.address) : json(nullptr));
    EXPECT_EQ(line["attribute"], e.attribute);
    EXPECT_EQ(line["cache_hit"], e.hit);
    if (e.hit) {
      EXPECT_FALSE(line.contains("bus") || line.contains("device") || line.contains("function") ||
                   line.contains("segment"));
    } else {
      EXPECT_EQ(line["bus"], e.bus);
      EXPECT_EQ(line["device"], e.device);
      EXPECT_EQ(line["function"], e.function);
      EXPECT_EQ(line["segment"], (records[i].second >> 8) & 0xFF);
    }
    ASSERT_EQ(line["fatal"].size(), e.stops.size());
    for (size_t s = 0; s < e.stops.size(); ++s) {
      EXPECT_EQ(line["fatal"][s]["format"], e.stops[s].format);
      EXPECT_EQ(line["fatal"][s]["args"], json(e.stops[s].args));
      EXPECT_EQ(line["fatal"][s]["message"], e.stops[s].Message());
    }
    any_hit = any_hit || e.hit;
    any_stop = any_stop || !e.stops.empty();
  }
  EXPECT_TRUE(any_hit && any_stop) << "the check covers hits and stops";
  EXPECT_EQ(r.status, 3) << "fatal stops in a batch end with status 3";
}

// The record {0x00000040, 0} equals the cache words of a block nobody translated through yet
// (all 0); it is looked up like any other: CHA0 instance 0, block 0 is 10:08.0.
TEST(CsrCommand, CacheWordsNobodyFilledNeverAnswer) {
  CsrArgs o = Request("CHA0", "0", "0", "0", "0x40");
  o.size = "8";
  CommandRun r = Csr(o);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("address    0x81040040\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cache      miss (enabled)\n"), std::string::npos) << r.out;
  CommandRun batch = Csr(Batch(), R"({"csr_offset": "0x00000040", "location": 0})"
                                  "\n"
                                  R"({"csr_offset": "0x00000044", "location": 0})"
                                  "\n");
  ASSERT_EQ(batch.status, 0) << batch.err;
  std::vector<std::string> lines = Lines(batch.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(json::parse(lines[0])["cache_hit"], false);
  EXPECT_EQ(json::parse(lines[0])["address_hex"], "0x81040040");
  EXPECT_EQ(json::parse(lines[1])["cache_hit"], true) << "the first line filled the cache";
  EXPECT_EQ(json::parse(lines[1])["address_hex"], "0x81040044");
}

TEST(CsrCommand, BatchLinesShareTheCache) {
  const std::string lines =
      R"({"box": "BOX_CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": "0x104", "size": 32})"
      "\n"
      R"({"csr_offset": "0x00014108", "location": "0x00000003"})"
      "\n"
      R"({"csr_offset": "0x00014108", "location": "0x00010003"})"
      "\n";
  CommandRun on = Csr(Batch(), lines);
  ASSERT_EQ(on.status, 0) << on.err;
  // The request's fields as the record carries them: CHA instance 3, fb 1, socket 0, 32 bits.
  const std::string request =
      "\"instance\": 3, \"fb\": 1, \"socket\": 0, \"offset\": 260, \"size\": 32, \"reserved\": 0, ";
  const std::string next =
      "\"instance\": 3, \"fb\": 1, \"socket\": 0, \"offset\": 264, \"size\": 32, ";
  const std::string miss =
      ", \"bus\": 16, \"device\": 8, \"function\": 3, \"segment\": 0, "
      "\"base\": 2147483648, \"base_hex\": \"0x80000000\", \"fallback\": false";
  EXPECT_EQ(on.out,
            "{\"box\": \"CHA0\", \"box_type\": 0, " + request +
                "\"csr_offset\": 82180, "
                "\"location\": 3, \"address\": 2164535556, \"address_hex\": \"0x81043104\", "
                "\"attribute\": 512, \"width\": 32, \"cache_hit\": false, \"cache_enabled\": true" +
                miss +
                ", \"fatal\": []}\n"
                "{\"box\": \"CHA0\", \"box_type\": 0, " +
                next +
                "\"reserved\": 0, "
                "\"csr_offset\": 82184, \"location\": 3, \"address\": 2164535560, \"address_hex\": "
                "\"0x81043108\", \"attribute\": 512, \"width\": 32, \"cache_hit\": true, "
                "\"cache_enabled\": true, \"cache_from_stop\": false, \"fatal\": []}\n"
                "{\"box\": \"CHA0\", \"box_type\": 0, " +
                next +
                "\"reserved\": 1, "
                "\"csr_offset\": 82184, \"location\": 65539, \"address\": 2164535560, "
                "\"address_hex\": \"0x81043108\", \"attribute\": 512, \"width\": 32, "
                "\"cache_hit\": false, \"cache_enabled\": true" +
                miss + ", \"fatal\": []}\n");

  std::string off = test::WriteTempFile(
      "cache_off.json",
      R"({"socket_present_map": 1, "stack_bus": [[0, 16]], "segment_base": [["0x80000000", 0]],
          "cache_enable": false})");
  CommandRun r = Csr(Batch(off), lines);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& line : Lines(r.out)) {
    EXPECT_EQ(json::parse(line)["cache_hit"], false) << line;
  }
}

// A line that ends in a fatal stop still fills the cache (the module fills it on every miss):
// a later line of that page and second word is answered from it, and marked as such, in its
// JSON and with a warning; a hit on a page a clean line left is not. CHA instance 28 stops
// (a CHA has instances 0 to 27).
TEST(CsrCommand, AHitOnAPageAStopLeftIsMarked) {
  const std::string lines =
      R"({"box": "CHA0", "instance": 28, "fb": 2, "socket": 0, "offset": "0x108"})"
      "\n"
      R"({"box": "CHA0", "instance": 28, "fb": 2, "socket": 0, "offset": "0x10c"})"
      "\n"
      R"({"box": "CHA0", "instance": 3, "fb": 2, "socket": 0, "offset": "0x10c"})"
      "\n"
      R"({"box": "CHA0", "instance": 3, "fb": 2, "socket": 0, "offset": "0x100"})"
      "\n";
  struct Line {
    bool hit, from_stop, stopped;
  };
  const Line expected[] = {
      {false, false, true}, {true, true, false}, {false, false, false}, {true, false, false}};
  for (bool quiet : {false, true}) {
    CsrArgs args = Batch();
    args.quiet = quiet;
    CommandRun r = Csr(args, lines);
    EXPECT_EQ(r.status, 3);
    std::vector<std::string> answers = Lines(r.out);
    ASSERT_EQ(answers.size(), 4u) << r.out;
    for (size_t i = 0; i < 4; ++i) {
      json answer = json::parse(answers[i]);
      EXPECT_EQ(answer["cache_hit"], expected[i].hit) << answers[i];
      EXPECT_EQ(answer.contains("cache_from_stop"), expected[i].hit) << answers[i];
      EXPECT_EQ(answer.value("cache_from_stop", false), expected[i].from_stop) << answers[i];
      EXPECT_EQ(answer["fatal"].empty(), !expected[i].stopped) << answers[i];
    }
    EXPECT_EQ(r.err, "earlyio csr: line 1: fatal stop: Invalid CHA Box Instance Number 28.\n" +
                         std::string(quiet ? ""
                                           : "earlyio csr: line 2: warning: the cache answered "
                                             "with the page an earlier line's translation left "
                                             "after a fatal stop: the address is no register's\n") +
                         "earlyio csr: 1 of 4 lines ended in fatal stops\n");
  }
}

TEST(CsrCommand, BadBatchLinesAnswerWithAnErrorAndTheBatchGoesOn) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {R"({"box": "nope", "instance": 1, "fb": 1, "socket": 0, "offset": 4})",
       "box: \"nope\" is not a number 0 to 255 or a box type name"},
      {R"({"box": 1, "instance": 256, "fb": 1, "socket": 0, "offset": 4})",
       "instance: 256 is out of range (at most 255)"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": "256", "offset": 4})",
       "socket: \"256\" is out of range (at most 255)"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": "0x1000"})",
       "offset: \"0x1000\" is out of range (at most 0xfff)"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 4, "size": 12})",
       "size: 12 is not a width in bits (8, 16, 32 or 64)"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 4, "size": 32.0})",
       "size: 32.0 is not a width in bits (8, 16, 32 or 64)"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 5000})",
       "offset: 5000 is out of range (at most 0xfff)"},
      {R"({"box": 1, "instance": -1, "fb": 1, "socket": 0, "offset": 4})",
       "instance: -1 must be a whole number from 0 to 255"},
      {R"({"box": 1, "instance": 1.0, "fb": 1, "socket": 0, "offset": 4})",
       "instance: 1.0 must be a whole number from 0 to 255"},
      {R"({"box": 1, "instance": 1e1, "fb": 1, "socket": 0, "offset": 4})",
       "instance: 1e1 must be a whole number from 0 to 255"},
      // A signed exponent, in either case: a number, not a whole one.
      {R"({"box": 1, "instance": 1e-3, "fb": 1, "socket": 0, "offset": 4})",
       "instance: 1e-3 must be a whole number from 0 to 255"},
      {R"({"box": 1, "instance": 1E+3, "fb": 1, "socket": 0, "offset": 4})",
       "instance: 1E+3 must be a whole number from 0 to 255"},
      {R"({"box": 1, "instance": "1e+3", "fb": 1, "socket": 0, "offset": 4})",
       "instance: \"1e+3\" must be a whole number from 0 to 255"},
      {R"({"box": 1, "instance": "-1", "fb": 1, "socket": 0, "offset": 4})",
       "instance: \"-1\" must be a whole number from 0 to 255"},
      {R"({"box": 1, "instance": 18446744073709551617, "fb": 1, "socket": 0, "offset": 4})",
       "instance: 18446744073709551617 is out of range (at most 255)"},
      {R"({"box": 1, "instance": [1], "fb": 1, "socket": 0, "offset": 4})",
       "instance: a list is not a number"},
      {R"({"box": 1, "instance": "1x", "fb": 1, "socket": 0, "offset": 4})",
       "instance: \"1x\" is not a number"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 4, "bogus": 1})",
       "bogus: unknown key"},
      {R"({"box": 1, "instance": 1, "fb": 1, "sokcet": 0, "offset": 4})",
       "sokcet: unknown key; did you mean socket?"},
      {R"({"bx": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 4})",
       "bx: unknown key; did you mean box?"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 4, "locaton": 0})",
       "locaton: unknown key; did you mean location?"},
      {R"({"box": 1, "instance": 1, "fb": 1, "offset": 4})", "missing socket"},
      {R"({"csr_offset": 1})", "missing location"},
      {R"({"csr_offset": "0x100000000", "location": 0})",
       "csr_offset: \"0x100000000\" is out of range (at most 0xffffffff)"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 4, "location": 0})",
       "a line gives either box, instance, fb, socket and offset, or csr_offset and location, "
       "not both"},
      {R"({"box": 1, "box": 2, "instance": 1, "fb": 1, "socket": 0, "offset": 4})",
       "box: given twice"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 4}})",
       "not valid JSON at column 61"},
      {R"({"box": 1, "instance": 1, "fb": 1, "socket": 0, "offset": 4} {})",
       "not valid JSON at column 62"},
      {R"([1, 2])", "not a JSON object"},
      {R"({"box": 1,)", "not valid JSON at column 11"},
      {R"({"box": ox": "CHA0", "instance": 4})", "not valid JSON at column 9"},
      {R"({"box": 1, "instance" 1})", "not valid JSON at column 23"},
  };
  const std::string good = R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": 4})";
  std::string input;
  for (const Case& c : cases) {
    input += std::string(c.line) + "\n" + good + "\n";
  }
  CommandRun r = Csr(Batch(), input);
  EXPECT_EQ(r.status, 2);
  const size_t n = std::size(cases);
  EXPECT_EQ(r.err, "earlyio csr: " + std::to_string(n) + " of " + std::to_string(2 * n) +
                       " lines not understood\n");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2 * n);
  for (size_t i = 0; i < std::size(cases); ++i) {
    json error = json::parse(lines[2 * i]);
    std::string expected = "line " + std::to_string(2 * i + 1) + ": " + cases[i].error;
    EXPECT_EQ(error.size(), 1u) << lines[2 * i];
    EXPECT_EQ(error["error"].get<std::string>().substr(0, expected.size()), expected)
        << cases[i].line;
    EXPECT_EQ(json::parse(lines[2 * i + 1])["address"], 0x81043004u) << "the batch goes on";
  }
}

// Blank lines ask nothing: they get no answer, no error and no place in the closing count, and
// later lines keep their numbers in the file.
TEST(CsrCommand, BlankBatchLinesAreSkipped) {
  const std::string good = R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": 4})";
  CommandRun r = Csr(Batch(), good + "\n\n \t\n\r\n" + good + "\n{}\n\n");
  EXPECT_EQ(r.status, 2);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(json::parse(lines[0])["address"], 0x81043004u);
  EXPECT_EQ(json::parse(lines[1])["address"], 0x81043004u);
  EXPECT_EQ(json::parse(lines[2])["error"], "line 6: missing box instance fb socket offset");
  // The closing count is of the lines asked, not of the blank ones.
  EXPECT_EQ(r.err, "earlyio csr: 1 of 3 lines not understood\n");
}

// A batch line's odd access is warned of as a single request's is, with the line's number;
// --quiet silences it and the topology file's warnings alike.
TEST(CsrCommand, BatchLinesGetTheOddAccessWarnings) {
  const std::string input =
      R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": "0xffe", "size": 32})"
      "\n"
      R"({"csr_offset": "0x00016ffc", "location": "0x00000003"})"
      "\n";
  CommandRun r = Csr(Batch(), input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "earlyio csr: line 1: warning: offset 0xffe is not aligned to the 4-byte access\n"
            "earlyio csr: line 1: warning: the 4-byte access at offset 0xffe crosses the 4 KB "
            "page into the next function's (its last byte is at offset 0x1001)\n"
            "earlyio csr: line 2: warning: offset 0xffc is not aligned to the 8-byte access\n"
            "earlyio csr: line 2: warning: the 8-byte access at offset 0xffc crosses the 4 KB "
            "page into the next function's (its last byte is at offset 0x1003)\n");
  std::string odd = test::WriteTempFile("odd_base.json", R"({"pcie_base": "0x80080000"})");
  CsrArgs quiet = Batch(odd);
  quiet.quiet = true;
  CommandRun q = Csr(quiet, input);
  EXPECT_EQ(q.status, 0);
  EXPECT_EQ(q.err, "");
  CommandRun loud = Csr(Batch(odd), "");
  EXPECT_NE(loud.err.find("earlyio csr: warning: "), std::string::npos) << loud.err;
}

// A host block whose segment base is 0: the module falls back on the PCI Express base (PCD
// token 9), and the answer says so, in the text and in the JSON.
TEST(CsrCommand, AFallbackBaseIsNamedAsOne) {
  std::string zero = test::WriteTempFile(
      "zero_base.json", R"({"segment_base": [[0, 0], [0, 0]], "pcie_base": "0xC0000000"})");
  CsrArgs o = Request("CHA0", "3", "1", "0", "0x104");
  o.topology = zero;
  CommandRun text = Csr(o);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("segment    0, base 0xc0000000 (a fallback: the PCI Express base, PCD "
                          "token 9; the host block's base for this segment is 0 or missing)\n"
                          "address    0xc1043104\n"),
            std::string::npos)
      << text.out;
  o.json = true;
  json answer = json::parse(Csr(o).out);
  EXPECT_EQ(answer["fallback"], true);
  EXPECT_EQ(answer["base_hex"], "0xc0000000");
  EXPECT_EQ(answer["address_hex"], "0xc1043104");
  // The built-in topology's bases are the host block's own.
  o.topology.clear();
  EXPECT_EQ(json::parse(Csr(o).out)["fallback"], false);
}

TEST(CsrCommand, ProgramExitStatusesAndHelp) {
  test::ProgramRun ok =
      test::RunProgram("csr --box CHA0 --instance 3 --fb 1 --socket 0 --offset 0x104");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("address    0x81043104"), std::string::npos);

  test::ProgramRun fatal =
      test::RunProgram("csr --box CHA0 --instance 28 --fb 1 --socket 0 --offset 0x104 --json");
  EXPECT_EQ(fatal.status, 3);
  EXPECT_EQ(fatal.err, "earlyio csr: fatal stop: Invalid CHA Box Instance Number 28.\n");

  test::ProgramRun bad =
      test::RunProgram("csr --box CHA0 --instance 0 --fb 0 --socket 0 --offset 0 --size 12");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");

  std::string input = test::WriteTempFile(
      "csr_stdin.jsonl", R"({"csr_offset": "0x00014104", "location": "0x00000003"})");
  test::ProgramRun batch = test::RunProgram("csr --batch - <" + input);
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(json::parse(batch.out)["address"], 2164535556u);
}

}  // namespace

namespace {

// Found by tool_input_fuzz: the box value's type could not be read (the structure breaks
// after it), and the parser's exception ended the program.
TEST(CsrCommand, ABoxValueOfBrokenStructureIsAnErrorLine) {
  const std::string line =
      std::string(R"({"box": ox": "CHA0", "instance": 4, "fb": 1, "socket": 0!, "offse)") +
      std::string(14, '\0') + R"(, "size": 2})";
  CommandRun r = Csr(Batch(), line + "\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "{\"error\": \"line 1: not valid JSON at column 9\"}\n");
}

}  // namespace

namespace {

// Every form of --size and of a batch line's size that the help gives (the width in bits)
// gives that width, in the record's Attribute (bits 11:8, code 0 to 3 for 8 to 64 bits); the
// size codes and byte counts a user may mean are refused with both readings.
TEST(CsrCommand, EveryDocumentedSizeGivesItsWidth) {
  struct Width {
    const char* size;
    const char* text;
    uint32_t attribute;
  };
  const Width widths[] = {{"8", "8-bit", 0x000},
                          {"16", "16-bit", 0x100},
                          {"32", "32-bit", 0x200},
                          {"64", "64-bit", 0x300},
                          {"0x40", "64-bit", 0x300}};
  for (const Width& w : widths) {
    SCOPED_TRACE(w.size);
    CsrArgs o = Request("CHA0", "3", "1", "0", "0x100");
    o.size = w.size;
    CommandRun r = Csr(o);
    ASSERT_EQ(r.status, 0) << r.err;
    char attribute[16];
    std::snprintf(attribute, sizeof attribute, "0x%08x", w.attribute);
    EXPECT_NE(r.out.find(std::string("width      ") + w.text + " (Attribute " + attribute + ")"),
              std::string::npos)
        << r.out;
    CommandRun batch =
        Csr(Batch(), std::string(R"({"box": "CHA0", "instance": 3, "fb": 1, )") +
                         R"("socket": 0, "offset": "0x100", "size": ")" + w.size + "\"}\n");
    ASSERT_EQ(batch.status, 0) << batch.out;
    EXPECT_EQ(json::parse(batch.out)["attribute"], w.attribute);
  }
  CommandRun none = Csr(Request("CHA0", "3", "1", "0", "0x100"));
  EXPECT_NE(none.out.find("width      32-bit"), std::string::npos) << "the default";

  struct Refusal {
    const char* size;
    const char* readings;
  };
  const Refusal refused[] = {
      {"0", ": the size code 0 is 8"},
      {"1", ": 1 byte is 8, the size code 1 is 16"},
      {"2", ": 2 bytes is 16, the size code 2 is 32"},
      {"3", ": the size code 3 is 64"},
      {"4", ": 4 bytes is 32"},
      {"12", ""},
  };
  for (const Refusal& c : refused) {
    SCOPED_TRACE(c.size);
    CsrArgs o = Request("CHA0", "3", "1", "0", "0x100");
    o.size = c.size;
    CommandRun r = Csr(o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string refusal = std::string(c.size) + " is not a width in bits (8, 16, 32 or 64)";
    EXPECT_EQ(r.err, "earlyio csr: --size: " + refusal + c.readings + "\n");
    CommandRun batch = Csr(Batch(), std::string(R"({"csr_offset": 0, "location": 0})") + "\n" +
                                        R"({"box": 0, "instance": 0, "fb": 0, "socket": 0, )" +
                                        R"("offset": 0, "size": )" + c.size + "}\n");
    EXPECT_EQ(batch.status, 2);
    EXPECT_EQ(Lines(batch.out).at(1),
              "{\"error\": \"line 2: size: " + refusal + c.readings + "\"}");
  }
}

// A register offset is hex: a bare one that reads two ways is refused, on the command line
// and in a batch line, with both readings; a JSON number is decimal.
TEST(CsrCommand, ABareOffsetOfTwoDigitsIsRefusedWithBothReadings) {
  CommandRun r = Csr(Request("CHA0", "3", "1", "0", "104"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "earlyio csr: --offset: '104' reads two ways, 0x104 or decimal 104 (0x68): write it "
            "with 0x\n");
  CommandRun batch =
      Csr(Batch(), R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": "104"})"
                   "\n"
                   R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": 260})"
                   "\n");
  std::vector<std::string> lines = Lines(batch.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "{\"error\": \"line 1: offset: '104' reads two ways, 0x104 or decimal 104 (0x68): "
            "write it with 0x\"}");
  EXPECT_EQ(json::parse(lines[1])["address_hex"], "0x81043104");
}

// Accesses the module makes as asked but that a user likely did not mean: a warning each on
// stderr, the exit status unchanged; --quiet drops them.
TEST(CsrCommand, OddAccessesAreWarnedOf) {
  struct Case {
    const char* offset;
    const char* size;
    const char* warnings;
  };
  const Case cases[] = {
      {"0x100", "32", ""},
      {"0xffc", "32", ""},
      {"0x101", "32", "earlyio csr: warning: offset 0x101 is not aligned to the 4-byte access\n"},
      {"0xffe", "16", ""},
      {"0xff8", "64", ""},
      {"0xffd", "8", ""},
      {"0xfff", "64",
       "earlyio csr: warning: offset 0xfff is not aligned to the 8-byte access\n"
       "earlyio csr: warning: the 8-byte access at offset 0xfff crosses the 4 KB page into the "
       "next function's (its last byte is at offset 0x1006)\n"},
      {"0xffc", "64",
       "earlyio csr: warning: offset 0xffc is not aligned to the 8-byte access\n"
       "earlyio csr: warning: the 8-byte access at offset 0xffc crosses the 4 KB page into the "
       "next function's (its last byte is at offset 0x1003)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offset) + " " + c.size);
    CsrArgs o = Request("CHA0", "3", "1", "0", c.offset);
    o.size = c.size;
    CommandRun r = Csr(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.warnings);
    o.quiet = true;
    CommandRun quiet = Csr(o);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, r.out);
  }
}

// A batch's fatal stops: each on stderr with its line, then a count line; with bad lines too,
// both counts and the status of a bad line (2).
TEST(CsrCommand, BatchFatalStopsAreOnStderrAndCounted) {
  // Two instances past the CHA count (the same request twice would be answered by the cache).
  const std::string stop = R"({"box": "CHA0", "instance": 28, "fb": 1, "socket": 0, "offset": 0})";
  const std::string stop29 =
      R"({"box": "CHA0", "instance": 29, "fb": 1, "socket": 0, "offset": 0})";
  const std::string good = R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": 0})";
  CommandRun fatal = Csr(Batch(), good + "\n" + stop + "\n" + stop29 + "\n");
  EXPECT_EQ(fatal.status, 3);
  EXPECT_EQ(fatal.err,
            "earlyio csr: line 2: fatal stop: Invalid CHA Box Instance Number 28.\n"
            "earlyio csr: line 3: fatal stop: Invalid CHA Box Instance Number 29.\n"
            "earlyio csr: 2 of 3 lines ended in fatal stops\n");
  EXPECT_EQ(Lines(fatal.out).size(), 3u);

  // Box type 21 stops in each of the three lookups: three stops, one line of the count.
  const std::string three = R"({"box": 21, "instance": 0, "fb": 0, "socket": 0, "offset": 0})";
  CommandRun lines = Csr(Batch(), good + "\n" + three + "\n" + stop + "\n");
  EXPECT_EQ(lines.status, 3);
  EXPECT_EQ(lines.err,
            "earlyio csr: line 2: fatal stop: Invalid BoxType 21.\n"
            "earlyio csr: line 2: fatal stop: Invalid Box Type 21.\n"
            "earlyio csr: line 2: fatal stop: Invalid Box Type 21.\n"
            "earlyio csr: line 3: fatal stop: Invalid CHA Box Instance Number 28.\n"
            "earlyio csr: 2 of 3 lines ended in fatal stops\n");

  CommandRun both = Csr(Batch(), stop + "\n{}\n" + good + "\n");
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err,
            "earlyio csr: line 1: fatal stop: Invalid CHA Box Instance Number 28.\n"
            "earlyio csr: 1 of 3 lines not understood\n"
            "earlyio csr: 1 of 3 lines ended in fatal stops\n");
}

// A byte-order mark before the first line is skipped, as in board and topology files.
TEST(CsrCommand, ABatchMayStartWithAByteOrderMark) {
  CommandRun r = Csr(Batch(),
                     "\xEF\xBB\xBF"
                     R"({"csr_offset": "0x00014104", "location": "0x00000003"})"
                     "\n\xEF\xBB\xBF{}\n");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(json::parse(lines[0])["address_hex"], "0x81043104");
  EXPECT_EQ(lines[1],
            "{\"error\": \"line 2: a byte-order mark, which is skipped only before the first "
            "line\"}")
      << "only the first line's mark is skipped";
}

// Each subcommand's --quiet names the warnings that subcommand gives, and no other's.
TEST(CsrCommand, QuietNamesTheSubcommandsOwnWarnings) {
  struct Case {
    const char* command;
    const char* names;
    const char* not_names;
  };
  for (const Case& c :
       {Case{"csr", "misaligned", "bits 31:28"}, Case{"pcie", "bits 31:28", "present map"},
        Case{"map", "present map", "4 KB"}, Case{"whereis", "present map", "misaligned"}}) {
    std::string help = test::Unwrapped(test::RunWords({c.command, "--help"}).out);
    const size_t quiet = help.find("--quiet");
    ASSERT_NE(quiet, std::string::npos) << c.command;
    const std::string line = help.substr(quiet, help.find(" -", quiet + 2) - quiet);
    EXPECT_NE(line.find(c.names), std::string::npos) << c.command << ": " << line;
    EXPECT_EQ(line.find(c.not_names), std::string::npos) << c.command << ": " << line;
    EXPECT_NE(line.find("topology file's values"), std::string::npos) << line;
  }
}

}  // namespace

namespace {

// RunCsr called directly with fields left out (the command line never passes such a request)
// refuses it as the command line would, instead of translating box 0 or offset 0.
TEST(CsrCommand, ADirectCallWithoutItsFieldsIsRefused) {
  earlyio::CsrOptions o;
  o.box = 0;
  o.socket = 0;
  test::ProgramRun r = test::RunInProcess(earlyio::RunCsr, o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "earlyio csr: --instance, --fb and --offset are required (or --batch FILE)\n");
}

}  // namespace
