// SPDX-License-Identifier: Apache-2.0
// `earlyio pcie`: the address PcieGetAddress gives through the operation table, from the host
// block, the PCD segment table or the built-in table.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/command_line_run.h"
#include "support/tool_run.h"
#include "tools/commands/pcie_command.h"

namespace {

using CommandRun = test::ProgramRun;

// A request as the command line writes it: each option's words, read by the program.
struct PcieArgs {
  std::optional<std::string> segment, offset;
  bool no_host = false;
  std::string topology, batch;
  bool json = false, quiet = false;
};

CommandRun Pcie(const PcieArgs& o, const std::string& input = "") {
  std::vector<std::string> words{"pcie"};
  for (const auto& [name, value] :
       {std::pair{"--segment", &o.segment}, std::pair{"--offset", &o.offset}}) {
    if (*value) {
      words.insert(words.end(), {name, **value});
    }
  }
  for (const auto& [name, value] : {std::pair{"--topology", &o.topology}, {"--batch", &o.batch}}) {
    if (!value->empty()) {
      words.insert(words.end(), {name, *value});
    }
  }
  for (const auto& [name, set] :
       {std::pair{"--no-host", o.no_host}, {"--json", o.json}, {"--quiet", o.quiet}}) {
    if (set) {
      words.push_back(name);
    }
  }
  return test::RunWords(words, input);
}

PcieArgs Request(const char* segment, const char* offset, bool no_host = false,
                 const std::string& topology = "") {
  PcieArgs o;
  o.segment = segment;
  o.offset = offset;
  o.no_host = no_host;
  o.topology = topology;
  o.json = true;
  return o;
}

// The JSON answer for an address: the number and its hex form.
std::string Answer(uint32_t address) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", address);
  return "{\"address\": " + std::to_string(address) + ", \"address_hex\": \"" + hex + "\"}";
}

// JSON answers cut to their address fields (the base's fields are checked on their own);
// error lines as they are.
std::string Addresses(const std::string& out) {
  std::string lean;
  for (const std::string& line : test::Lines(out)) {
    nlohmann::json answer = nlohmann::json::parse(line);
    lean += (answer.contains("error")
                 ? line
                 : "{\"address\": " + answer["address"].dump() +
                       ", \"address_hex\": " + answer["address_hex"].dump() + "}") +
            "\n";
  }
  return lean;
}

// Host block segments 0 and 1; a PCD table whose entry 1 has no base and entry 2 has one.
constexpr const char* kTableTopology = R"({
  "segment_base": [["0xA0000000", 0], [0, "0x1"]],
  "pcie_base": "0x1C0000000",
  "segment_table": [["0xB0000000", 0], [0, 0], ["0xD0000000", 0]]})";

TEST(PcieCommand, AddressFromEachSourceOfTheBase) {
  std::string table = test::WriteTempFile("pcie_table.json", kTableTopology);
  struct Case {
    PcieArgs options;
    uint32_t address;
  };
  const Case cases[] = {
      // Default topology: host segment 1 at 0x90000000; no table, so the built-in table's zero
      // bases give the PCI Express base 0x80000000.
      {Request("1", "0x000f8080"), 0x900F8080},
      {Request("1", "0x000f8080", true), 0x800F8080},
      {Request("7", "0xf0000004", true), 0x80000004},  // bits 31:28 are ignored
      {Request("0", "0x0ffff000", false, table), 0xAFFFF000},
      // A high half alone is a base whose low half is 0.
      {Request("1", "0x100", false, table), 0x00000100},
      {Request("0", "0x100", true, table), 0xB0000100},
      {Request("1", "0x100", true, table), 0xC0000100},  // no base: the token's low half
      {Request("2", "0x100", true, table), 0xD0000100},
      {Request("3", "0x100", true, table), 0xC0000100},  // beyond the table's Length
      {Request("0", "0x3ffff000", false, table), 0xAFFFF000},
      {Request("2", "0x0fffffff", false, ""), 0x8FFFFFFF},
  };
  for (const Case& c : cases) {
    CommandRun r = Pcie(c.options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Addresses(r.out), Answer(c.address) + "\n")
        << "segment " << *c.options.segment << " offset " << *c.options.offset
        << (c.options.no_host ? " no host" : "");
  }
}

TEST(PcieCommand, ReadableAnswer) {
  PcieArgs o = Request("1", "0x000f8080");
  o.json = false;
  CommandRun r = Pcie(o);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "request    segment 1, offset 0x000f8080 (00:1f.0, register 0x080)\n"
            "base from  the host block's segment 1 base\n"
            "base       0x90000000\n"
            "address    0x900f8080\n");
  // Bits 31:28 are no part of the configuration offset (bus << 20 | device << 15 | function
  // << 12 | register): the report shows the function and base the module used without them.
  o = Request("0", "0xf12fb0a4");
  o.json = false;
  r = Pcie(o);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "request    segment 0, offset 0xf12fb0a4 (12:1f.3, register 0x0a4)\n"
            "base from  the host block's segment 0 base\n"
            "base       0x80000000\n"
            "address    0x812fb0a4\n");
}

TEST(PcieCommand, BatchAnswersLineForLine) {
  PcieArgs o;
  o.batch = std::string(1, '-');  // not a literal: g++ 12 -O3 warns falsely (-Wrestrict)
  CommandRun r = Pcie(o,
                      "{\"segment\": 1, \"offset\": \"0x000f8080\", \"host\": true}\n"
                      "{\"segment\": 1, \"offset\": \"0x000f8080\", \"host\": false}\r\n"
                      "{\"offset\": 16, \"segment\": \"0x0\"}\n"
                      "{\"segment\": 65536, \"offset\": 0}\n"
                      "{\"segment\": 0, \"offset\": \"0x100000000\"}\n"
                      "{\"segment\": 0, \"offset\": 0, \"host\": 1}\n"
                      "{\"segment\": 0}\n"
                      "{\"segment\": 0, \"offset\": 0, \"bus\": 0}\n"
                      "{\"segment\": 0, \"offset\": 4}");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Addresses(r.out),
            Answer(2416935040) + "\n" + Answer(2148499584) + "\n" + Answer(2147483664) +
                "\n"
                "{\"error\": \"line 4: segment: 65536 is out of range (at most 65535)\"}\n"
                "{\"error\": \"line 5: offset: \\\"0x100000000\\\" is out of range (at most "
                "0xffffffff)\"}\n"
                "{\"error\": \"line 6: host: 1 is not true or false\"}\n"
                "{\"error\": \"line 7: missing offset\"}\n"
                "{\"error\": \"line 8: bus: unknown key\"}\n" +
                Answer(2147483652) + "\n");
  EXPECT_EQ(r.err, "earlyio pcie: 5 of 9 lines not understood\n");
}

TEST(PcieCommand, BadValuesAndProgramStatuses) {
  struct Case {
    PcieArgs options;
    const char* err;
  };
  PcieArgs missing = Request("0", "0");
  missing.offset.reset();
  const Case cases[] = {
      {Request("65536", "0"), "earlyio pcie: --segment: 65536 is out of range (at most 65535)\n"},
      {Request("0", "0x100000000"),
       "earlyio pcie: --offset: 0x100000000 is out of range (at most 0xffffffff)\n"},
      {Request("x", "0"), "earlyio pcie: --segment: 'x' is not a number\n"},
      {missing, "earlyio pcie: --offset is required (or --batch FILE)\n"},
  };
  for (const Case& c : cases) {
    CommandRun r = Pcie(c.options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  test::ProgramRun ok = test::RunProgram("pcie --segment 1 --offset 0x000f8080 --json");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(Addresses(ok.out), Answer(2416935040) + "\n");
  test::ProgramRun bad = test::RunProgram("pcie --segment 1 --offset 0x000f8080 --host");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
}

// BB:DD.F+REG and SSSS:BB:DD.F+REG name a configuration offset, as lspci and setpci write them
// (every part hex); a bare number that reads two ways is refused.
TEST(PcieCommand, TheOffsetAsALocation) {
  PcieArgs no_segment = Request("0", "0001:00:1f.0+80");
  no_segment.segment.reset();
  struct Case {
    PcieArgs options;
    const char* answer;  // an address, or the error
  };
  const Case cases[] = {
      {Request("1", "00:1f.0+80"), "0x900f8080"},
      {Request("1", "00:1f.0+0x80"), "0x900f8080"},
      {Request("1", "00:1f.0+0X80"), "0x900f8080"},  // 0X as 0x
      {Request("1", "0001:00:1f.0+0X80"), "0x900f8080"},
      {Request("0", "ff:1f.7+fff"), "0x8fffffff"},
      {Request("1", "00:1f.0"), "0x900f8000"},
      {no_segment, "0x900f8080"},
      {Request("1", "0001:00:1f.0+80"), "0x900f8080"},
      {Request("0", "0001:00:1f.0+80"),
       "earlyio pcie: the location's segment 1 is not --segment 0\n"},
      {Request("0", "00:20.0+80"),
       "earlyio pcie: --offset: '00:20.0+80': device 0x20 is above 0x1f\n"},
      {Request("0", "00:1f.0+1000"),
       "earlyio pcie: --offset: '00:1f.0+1000': register 0x1000 is above 0xfff\n"},
      {Request("0", "1:2"),
       "earlyio pcie: --offset: '1:2' is not a location [SSSS:]BB:DD.F[+REG] (hex, as lspci "
       "writes it)\n"},
      {Request("0", "80"),
       "earlyio pcie: --offset: '80' reads two ways, 0x80 or decimal 80 (0x50): write it with "
       "0x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.options.offset);
    CommandRun r = Pcie(c.options);
    if (c.answer[0] == '0') {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(Addresses(r.out),
                Answer(static_cast<uint32_t>(std::stoul(c.answer, nullptr, 16))) + "\n");
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, c.answer);
    }
  }
  PcieArgs o;
  o.batch = std::string(1, '-');
  CommandRun batch = Pcie(o,
                          "{\"offset\": \"0001:00:1f.0+80\"}\n"
                          "{\"segment\": 0, \"offset\": \"00:1f.0+80\"}\n"
                          "{\"segment\": 0, \"offset\": \"0001:00:1f.0+80\"}\n"
                          "{\"segment\": 0, \"offset\": \"80\"}\n"
                          "{\"segment\": 0, \"offset\": \"00:1f.0+0X80\"}\n");
  EXPECT_EQ(Addresses(batch.out),
            Answer(0x900F8080) + "\n" + Answer(0x800F8080) +
                "\n"
                "{\"error\": \"line 3: the location's segment 1 is not segment 0\"}\n"
                "{\"error\": \"line 4: offset: '80' reads two ways, 0x80 or decimal "
                "80 (0x50): write it with 0x\"}\n" +
                Answer(0x800F8080) + "\n");
}

// The base-from line names an entry that the source does not have as missing (the module
// checks the bound and falls back to the PCI Express base).
TEST(PcieCommand, TheBaseFromLineNamesAMissingEntry) {
  std::string table = test::WriteTempFile("pcie_missing.json", kTableTopology);
  struct Case {
    PcieArgs options;
    const char* source;
  };
  const Case cases[] = {
      {Request("5", "0", true, table),
       "the PCI Express base (PCD token 9), a fallback: the PCD segment table (token 10) has no "
       "entry 5 (it has 3 entries)"},
      {Request("1", "0", true, table),
       "the PCI Express base (PCD token 9), a fallback: the PCD segment table (token 10), entry "
       "1 is 0"},
      {Request("2", "0", true, table), "the PCD segment table (token 10), entry 2"},
      {Request("65535", "0"),
       "the PCI Express base (PCD token 9), a fallback: the host block has no segment 65535 (it "
       "holds segments 0 and 1)"},
      {Request("8", "0", true),
       "the PCI Express base (PCD token 9), a fallback: the module's built-in segment table has "
       "no entry 8 (it has 8 entries)"},
      {Request("7", "0", true),
       "the PCI Express base (PCD token 9), a fallback: the module's built-in segment table, "
       "entry 7 is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.options.segment);
    PcieArgs o = c.options;
    o.json = false;
    CommandRun r = Pcie(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\nbase from  ") + c.source + "\n"), std::string::npos)
        << r.out;
  }
}

// A location without a segment is in segment 0, as lspci reads it; the segment of a batch line
// is 0 when left out. Bits 31:28 of a number get a warning (a flat address pasted in), which
// --quiet silences. The JSON says where the base came from, as the text does.
TEST(PcieCommand, SegmentZeroByDefaultHighBitsWarnedAndTheBaseNamed) {
  PcieArgs plain;
  plain.offset = "00:1f.0+80";
  CommandRun r = Pcie(plain);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "request    segment 0, offset 0x000f8080 (00:1f.0, register 0x080)\n"
            "base from  the host block's segment 0 base\n"
            "base       0x80000000\n"
            "address    0x800f8080\n");

  PcieArgs flat = Request("1", "0x800f8080");
  CommandRun warned = Pcie(flat);
  ASSERT_EQ(warned.status, 0) << warned.err;
  EXPECT_EQ(warned.err,
            "earlyio pcie: warning: offset 0x800f8080 sets bits 31:28, which the module ignores: "
            "it reads 0x000f8080 (is it a flat address?)\n");
  EXPECT_EQ(nlohmann::json::parse(warned.out),
            nlohmann::json::parse(R"({"address": 2416935040, "address_hex": "0x900f8080",
                "segment": 1, "offset": 2148499584, "bus": 0, "device": 31, "function": 0,
                "register": 128, "base": 2415919104, "base_hex": "0x90000000",
                "base_from": "the host block's segment 1 base", "fallback": false})"));
  flat.quiet = true;
  EXPECT_EQ(Pcie(flat).err, "");

  PcieArgs batch;
  batch.batch = std::string(1, '-');
  CommandRun lines = Pcie(batch,
                          "{\"offset\": \"0x000f8080\", \"host\": false}\n"
                          "{\"offset\": \"0x100f8080\"}\n");
  ASSERT_EQ(lines.status, 0) << lines.err;
  EXPECT_EQ(lines.err,
            "earlyio pcie: line 2: warning: offset 0x100f8080 sets bits 31:28, which the module "
            "ignores: it reads 0x000f8080 (is it a flat address?)\n");
  std::vector<std::string> answers = test::Lines(lines.out);
  ASSERT_EQ(answers.size(), 2u);
  nlohmann::json fallback = nlohmann::json::parse(answers[0]);
  EXPECT_EQ(fallback["segment"], 0);
  EXPECT_EQ(fallback["fallback"], true);
  EXPECT_EQ(fallback["base_hex"], "0x80000000");
  EXPECT_EQ(fallback["base_from"],
            "the PCI Express base (PCD token 9), a fallback: the module's built-in segment table, "
            "entry 0 is 0");
  EXPECT_EQ(nlohmann::json::parse(answers[1])["address_hex"], "0x800f8080");
}

}  // namespace
