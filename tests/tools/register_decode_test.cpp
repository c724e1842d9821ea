// SPDX-License-Identifier: Apache-2.0
// Register layouts and `earlyio decode`, against values written out by hand from the published
// layouts: configuration mechanism #1 for the word of port 0xCF8 (enable 31, bus 23:16, device
// 15:11, function 10:8, register 7:2), the memory-mapped configuration offset (bus 27:20,
// device 19:15, function 14:12, register 11:0), the CSR record words and the LPC bridge
// registers as the module's documentation gives them.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "common/register_layouts.h"
#include "support/command_line_run.h"
#include "support/tool_run.h"
#include "tools/commands/decode_command.h"

namespace {

using earlyio::DecodeOptions;

// `earlyio decode NAME VALUE...` as the command line gives it.
test::ProgramRun Decode(const std::string& name, const std::vector<std::string>& values,
                        bool json = false) {
  std::vector<std::string> words{"decode", name};
  words.insert(words.end(), values.begin(), values.end());
  if (json) {
    words.push_back("--json");
  }
  return test::RunWords(words);
}

// Each field's bits, written out from the published layouts.
TEST(RegisterLayouts, FieldMasksAreThePublishedBits) {
  struct Case {
    const regfield::BitField& field;
    uint32_t mask;
  };
  const Case cases[] = {
      {regfield::cf8::kEnable, 0x80000000},       {regfield::cf8::kBus, 0x00FF0000},
      {regfield::cf8::kDevice, 0x0000F800},       {regfield::cf8::kFunction, 0x00000700},
      {regfield::cf8::kRegister, 0x000000FC},     {regfield::cfg::kBus, 0x0FF00000},
      {regfield::cfg::kDevice, 0x000F8000},       {regfield::cfg::kFunction, 0x00007000},
      {regfield::cfg::kRegister, 0x00000FFF},     {regfield::csr::kBox, 0xFF000000},
      {regfield::csr::kFb, 0x00FF0000},           {regfield::csr::kSize, 0x00006000},
      {regfield::csr::kOffset, 0x00000FFF},       {regfield::csr::kInstance, 0x000000FF},
      {regfield::csr::kSocket, 0x0000FF00},       {regfield::csr::kReserved, 0xFFFF0000},
      {regfield::csr::kWidth, 0x00000F00},        {regfield::lpc::kGenRangeEnable, 0x00000001},
      {regfield::lpc::kGenRangeBase, 0x0000FFFC}, {regfield::lpc::kGenRangeMask, 0x00FC0000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field.Mask(), c.mask) << c.field.Name;
  }
}

// Words of port 0xCF8 and the configuration offsets they select, both ways.
TEST(RegisterLayouts, Cf8WordAndConfigurationOffset) {
  struct Case {
    uint32_t word;
    uint32_t bus, device, function, reg;
    uint32_t offset;
  };
  const Case cases[] = {
      {0x8000F880, 0x00, 0x1F, 0, 0x80, 0x000F8080},  // 00:1f.0+80, LPC_IO_DECODE
      {0x80104B08, 0x10, 0x09, 3, 0x08, 0x0104B008},  // 10:09.3+08
      {0x80FFFFFC, 0xFF, 0x1F, 7, 0xFC, 0x0FFFF0FC},
      {0x80000000, 0x00, 0x00, 0, 0x00, 0x00000000},
  };
  for (const Case& c : cases) {
    using namespace regfield;
    EXPECT_EQ(cf8::kBus.Get(c.word), c.bus) << std::hex << c.word;
    EXPECT_EQ(cf8::kDevice.Get(c.word), c.device) << std::hex << c.word;
    EXPECT_EQ(cf8::kFunction.Get(c.word), c.function) << std::hex << c.word;
    EXPECT_EQ(cf8::kRegister.Get(c.word), c.reg) << std::hex << c.word;
    EXPECT_EQ(cf8::Offset(c.word), c.offset) << std::hex << c.word;
    EXPECT_EQ(cf8::Word(c.offset), c.word) << std::hex << c.offset;
    EXPECT_EQ(cfg::Encode(c.bus, c.device, c.function, c.reg), c.offset);
    EXPECT_EQ(cfg::kBus.Get(c.offset), c.bus);
    EXPECT_EQ(cfg::kDevice.Get(c.offset), c.device);
    EXPECT_EQ(cfg::kFunction.Get(c.offset), c.function);
    EXPECT_EQ(cfg::kRegister.Get(c.offset), c.reg);
  }
  // Byte lanes and reserved bits of the word select nothing.
  EXPECT_EQ(regfield::cf8::Offset(0x7F00F883), 0x000F8080u);
  // A register offset above 0xff has no place in the word.
  EXPECT_EQ(regfield::cf8::Word(0x000F8104), 0x8000F804u);
}

// Each field holds its values and no more: encode then decode gives the value back.
TEST(RegisterLayouts, FieldsRoundTripAndRefuseWhatTheyCannotHold) {
  using namespace regfield;
  EXPECT_TRUE(cfg::kDevice.Fits(0x1F));
  EXPECT_FALSE(cfg::kDevice.Fits(0x20));
  EXPECT_TRUE(cf8::kRegister.Fits(0xFC));
  EXPECT_FALSE(cf8::kRegister.Fits(0x82));  // bits 1:0 are not in the word
  EXPECT_FALSE(cf8::kRegister.Fits(0x100));
  EXPECT_EQ(lpc::kGenRangeBase.Max(), 0xFFFCu);
  EXPECT_EQ(lpc::kGenRangeMask.Max(), 0xFCu);
  for (const Layout* layout : {&kConfigOffset, &kCf8Word, &kCsrOffset, &kCsrLocation, &kAttribute,
                               &kIoDecode, &kIoEnable, &kGenRange}) {
    for (uint32_t value : {0x00000000u, 0xFFFFFFFFu, 0x8000F880u, 0x05014104u, 0x00FC0A01u}) {
      uint32_t word = 0;
      for (const BitField& field : *layout) {
        word |= field.Put(field.Get(value));
      }
      EXPECT_EQ(word, value & layout->FieldMask()) << layout->Name << " " << std::hex << value;
      EXPECT_EQ(word | (value & layout->Unnamed()),
                value & (layout->Width == 32 ? 0xFFFFFFFFu : 0xFFFFu))
          << layout->Name;
    }
  }
  EXPECT_EQ(kCsrOffset.Unnamed(), 0x00009000u);  // bits 15 and 12
  EXPECT_EQ(kCf8Word.Unnamed(), 0x7F000003u);
}

TEST(DecodeCommand, Cf8WordAsText) {
  test::ProgramRun run = Decode("cf8", {"0x8000f880"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "cf8 0x8000f880\n"
            "  enable     31    1      configuration cycles on\n"
            "  bus        23:16 0x00\n"
            "  device     15:11 0x1f\n"
            "  function   10:8  0x0\n"
            "  register   7:2   0x80\n"
            "selects 00:1f.0+80, configuration offset 0x000f8080; data port 0xcfc + n reaches "
            "register + n\n");
  EXPECT_EQ(run.err, "");
}

TEST(DecodeCommand, CsrRecordWordsAsJson) {
  test::ProgramRun run = Decode("csr", {"0x05011104", "0x00000003"}, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.out,
      "{\"register\": \"csr\", \"words\": [{\"name\": \"csr_offset\", \"value\": 83955972, "
      "\"value_hex\": \"0x05011104\", \"fields\": [{\"name\": \"box\", \"bits\": \"31:24\", "
      "\"value\": 5, \"value_hex\": \"0x05\", \"meaning\": \"VCU\"}, {\"name\": \"fb\", "
      "\"bits\": \"23:16\", \"value\": 1, \"value_hex\": \"0x01\"}, {\"name\": \"size_code\", "
      "\"bits\": \"14:13\", \"value\": 0, \"value_hex\": \"0x0\", \"meaning\": \"8-bit\"}, "
      "{\"name\": \"offset\", \"bits\": \"11:0\", \"value\": 260, \"value_hex\": \"0x104\"}]}, "
      "{\"name\": \"location\", \"value\": 3, \"value_hex\": \"0x00000003\", \"fields\": "
      "[{\"name\": \"instance\", \"bits\": \"7:0\", \"value\": 3, \"value_hex\": \"0x03\"}, "
      "{\"name\": \"socket\", \"bits\": \"15:8\", \"value\": 0, \"value_hex\": \"0x00\"}, "
      "{\"name\": \"reserved\", \"bits\": \"31:16\", \"value\": 0, \"value_hex\": "
      "\"0x0000\"}]}], \"notes\": [], \"warnings\": [\"csr_offset bits 0x00001000 belong to no "
      "field (bits 15 and 12 should be 0)\"]}\n");
  EXPECT_EQ(
      run.err,
      "earlyio decode csr: warning: csr_offset bits 0x00001000 belong to no field (bits 15 and "
      "12 should be 0)\n");
}

// The flat address's segment: the built-in topology's host block (segment 0 at 0x80000000,
// segment 1 at 0x90000000), or the base given.
TEST(DecodeCommand, PcieAddressWithItsSegmentBase) {
  struct Case {
    std::vector<std::string> values;
    int status;
    std::string first_note;  // or the message on stderr
    std::string location;
  };
  const Case cases[] = {
      {{"0x900f8080"},
       0,
       "segment 1, base 0x90000000 (the built-in topology's host block)",
       "location 0001:00:1f.0+80"},
      {{"0x81043104"},
       0,
       "segment 0, base 0x80000000 (the built-in topology's host block)",
       "location 10:08.3+104"},
      {{"0xe00f8080", "0xe0000000"}, 0, "base 0xe0000000 (given)", "location 00:1f.0+80"},
      {{"0x7fffffff"},
       2,
       "earlyio decode pcie: address 0x7fffffff is in no segment of the built-in topology "
       "(segment 0 at 0x80000000, segment 1 at 0x90000000); give its segment base as the "
       "second value\n",
       ""},
      {{"0x900f8080", "0x80000000"},
       2,
       "earlyio decode pcie: address 0x900f8080 is 0x100f8080 past the segment base "
       "0x80000000: a segment's window holds 256 buses, 0x10000000 bytes\n",
       ""},
      // base + offset wraps past 4 GiB: 0xfff00000 + 0x01043104 is 0x00f43104.
      {{"0x00f43104", "0xfff00000"}, 0, "base 0xfff00000 (given)", "location 10:08.3+104"},
      {{"0x70000000", "0x80000000"},
       2,
       "earlyio decode pcie: address 0x70000000 is 0xf0000000 past the segment base "
       "0x80000000: a segment's window holds 256 buses, 0x10000000 bytes\n",
       ""},
  };
  for (const Case& c : cases) {
    test::ProgramRun run = Decode("pcie", c.values);
    EXPECT_EQ(run.status, c.status) << c.values[0];
    if (c.status != 0) {
      EXPECT_EQ(run.err, c.first_note);
      EXPECT_EQ(run.out, "");
      continue;
    }
    std::vector<std::string> lines = test::Lines(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.first_note);
    EXPECT_EQ(lines.back(), c.location);
  }
}

// What decode prints is taken back by the commands that read it: a location with its segment
// by whereis and pcie, a location by decode offset and cf8, a CSR record's fields as a batch
// line's keys of the same names (size in bits there, so decode names the code size_code).
TEST(DecodeCommand, WhatItPrintsIsReadBack) {
  std::vector<std::string> pcie = test::Lines(Decode("pcie", {"0x99043104"}).out);
  ASSERT_FALSE(pcie.empty());
  EXPECT_EQ(pcie.back(), "location 0001:90:08.3+104");
  const std::string location = pcie.back().substr(9);
  test::ProgramRun again = test::RunWords({"pcie", "--offset", location});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("\naddress    0x99043104\n"), std::string::npos) << again.out;
  test::ProgramRun where = test::RunWords({"whereis", location});
  EXPECT_EQ(where.status, 0) << where.err;
  EXPECT_NE(where.out.find("Socket 1 (segment 1)\n  CHA0 (box type 0)\n"), std::string::npos)
      << where.out;
  // csr's own location line and map's JSON carry the segment too.
  test::ProgramRun csr = test::RunWords(
      {"csr", "--box", "CHA0", "--instance", "3", "--fb", "1", "--socket", "1", "--offset", "0"});
  EXPECT_NE(csr.out.find("\nlocation   0001:90:08.3 (bus 0x90,"), std::string::npos) << csr.out;
  test::ProgramRun map = test::RunWords({"map", "--socket", "1", "--box", "CHA0", "--json"});
  EXPECT_NE(map.out.find("\"location\": \"0001:90:08.0\""), std::string::npos) << map.out;

  // decode offset and cf8 read the location that they print.
  struct Case {
    std::string name, location, same_as;
  };
  for (const Case& c :
       {Case{"offset", "00:1f.0+80", "0x000f8080"},
        Case{"offset", "0000:ff:1f.7+fff", "0x0fffffff"}, Case{"cf8", "00:1f.0+80", "0x8000f880"},
        Case{"cf8", "0000:ff:1f.7+0xfc", "0x80fffffc"}}) {
    test::ProgramRun read = Decode(c.name, {c.location});
    EXPECT_EQ(read.status, 0) << c.location << ": " << read.err;
    EXPECT_EQ(read.out, Decode(c.name, {c.same_as}).out) << c.location;
  }
  // Refused: a location that the register cannot hold, named with the value.
  struct Refusal {
    std::string name, location, err;
  };
  for (const Refusal& r :
       {Refusal{"cf8", "0001:00:1f.0+80",
                "earlyio decode cf8: WORD: '0001:00:1f.0+80': port 0xcf8 reaches segment 0 only\n"},
        Refusal{"cf8", "00:1f.0+82",
                "earlyio decode cf8: WORD: '00:1f.0+82': port 0xcf8 selects registers 0x00 to "
                "0xfc in steps of 4, not 0x82\n"},
        Refusal{"cf8", "00:1f.0+100",
                "earlyio decode cf8: WORD: '00:1f.0+100': port 0xcf8 selects registers 0x00 to "
                "0xfc in steps of 4, not 0x100\n"},
        Refusal{"offset", "0001:00:1f.0",
                "earlyio decode offset: OFFSET: '0001:00:1f.0': a configuration offset holds no "
                "segment (decode pcie places one)\n"}}) {
    test::ProgramRun run = Decode(r.name, {r.location});
    EXPECT_EQ(run.status, 2) << r.location;
    EXPECT_EQ(run.err, r.err);
  }

  // decode csr --json's fields named as batch keys make the same record as a batch line.
  nlohmann::json decoded =
      nlohmann::json::parse(Decode("csr", {"0x00014104", "0x00000103"}, true).out);
  nlohmann::json line = nlohmann::json::object();
  for (const auto& word : decoded["words"]) {
    for (const auto& field : word["fields"]) {
      line[field["name"].get<std::string>()] = field["value"];
    }
  }
  EXPECT_EQ(line["size_code"], 2);
  line.erase("size_code");
  test::ProgramRun batch = test::RunWords({"csr", "--batch", "-"}, line.dump() + "\n");
  EXPECT_EQ(batch.status, 0) << batch.out << batch.err;
  nlohmann::json answer = nlohmann::json::parse(batch.out);
  EXPECT_EQ(answer["csr_offset"], 0x00014104);
  EXPECT_EQ(answer["location"], 0x103);
  EXPECT_EQ(answer["size"], 32);
}

// Each Attribute width code, as the operations read it: codes 0 to 3 are the element's size
// for every operation; a single read or write moves 8 bytes for every code from 3 up; a block
// transfer reads 4 to 7 as FIFO and 8 to 11 as fill, and refuses 12 to 15.
TEST(DecodeCommand, EachWidthCodeSaysWhichOperationItIsFor) {
  const char* const kMeanings[16] = {
      "8-bit",
      "16-bit",
      "32-bit",
      "64-bit",
      "single read or write: 64-bit; block: FIFO 8-bit",
      "single read or write: 64-bit; block: FIFO 16-bit",
      "single read or write: 64-bit; block: FIFO 32-bit",
      "single read or write: 64-bit; block: FIFO 64-bit",
      "single read or write: 64-bit; block: fill 8-bit",
      "single read or write: 64-bit; block: fill 16-bit",
      "single read or write: 64-bit; block: fill 32-bit",
      "single read or write: 64-bit; block: fill 64-bit",
      "single read or write: 64-bit; block: refused (12 and up)",
      "single read or write: 64-bit; block: refused (12 and up)",
      "single read or write: 64-bit; block: refused (12 and up)",
      "single read or write: 64-bit; block: refused (12 and up)",
  };
  for (uint32_t code = 0; code < 16; ++code) {
    char value[16];
    std::snprintf(value, sizeof value, "0x%x00", code);
    std::vector<std::string> lines = test::Lines(Decode("attribute", {value}).out);
    ASSERT_EQ(lines.size(), 2u) << value;
    char line[120];
    std::snprintf(line, sizeof line, "  width_code 11:8  0x%x    %s", code, kMeanings[code]);
    EXPECT_EQ(lines[1], line);
  }
}

// Set bits that no field holds, in one wording for every register, the bits that should be 0
// named from each published layout.
TEST(DecodeCommand, UnnamedBitsInOneWording) {
  struct Case {
    std::string name, value, warning;
  };
  const Case cases[] = {
      {"cf8", "0xffffffff",
       "cf8 bits 0x7f000003 belong to no field (bits 30:24 and 1:0 should be 0)"},
      {"cf8", "0x00000001",
       "cf8 bits 0x00000001 belong to no field (bits 30:24 and 1:0 should be 0)"},
      {"csr", "0xffffffff",
       "csr_offset bits 0x00009000 belong to no field (bits 15 and 12 should be 0)"},
      {"gen_range", "0xff030003",
       "gen_range bits 0xff030002 belong to no field (bits 31:24, 17:16 and 1 should be 0)"},
      {"io_enable", "0xffff", "io_enable bits 0xc0f0 belong to no field"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.name, {c.value}).err,
              "earlyio decode " + c.name + ": warning: " + c.warning + "\n");
  }
  // boot says it as decode does.
  std::string board = test::WriteTempFile(
      "unnamed_bits.json",
      R"({"lpc": {"io_enable": "0x0010", "gen_range": ["0x01000b01", 0, 0, 0]}})");
  test::ProgramRun boot = test::RunProgram("boot --board " + board);
  EXPECT_NE(boot.out.find("\n      io_enable bits 0x0010 belong to no field\n"), std::string::npos)
      << boot.out;
  EXPECT_NE(boot.out.find("\n      warning: gen_range bits 0x01000000 belong to no field (bits "
                          "31:24, 17:16 and 1 should be 0)\n"),
            std::string::npos)
      << boot.out;
}

// --json gives each field's value as the number its bits hold; a field whose low bit is not
// the value's bit 0 gives the placed value too (configuration mechanism #1's register number
// in bits 7:2, a generic range's base in 15:2 and mask in 23:18); a flat address gives its
// base and segment as keys.
TEST(DecodeCommand, JsonValuesAreWhatTheBitsHold) {
  struct Case {
    std::string name, value;
    size_t word, field;
    std::string json;
  };
  const Case cases[] = {
      {"cf8", "0xffffffff", 0, 4,
       R"({"name": "register", "bits": "7:2", "value": 63, "value_hex": "0x3f", "placed": 252,
           "placed_hex": "0xfc"})"},
      {"cf8", "0xffffffff", 0, 1,
       R"({"name": "bus", "bits": "23:16", "value": 255, "value_hex": "0xff"})"},
      {"gen_range", "0x00fc0a01", 0, 1,
       R"({"name": "base", "bits": "15:2", "value": 640, "value_hex": "0x0280", "placed": 2560,
           "placed_hex": "0x0a00"})"},
      {"gen_range", "0xffffffff", 0, 2,
       R"({"name": "mask", "bits": "23:18", "value": 63, "value_hex": "0x3f", "placed": 252,
           "placed_hex": "0xfc", "meaning": "address bits that do not matter"})"},
      {"offset", "0x0ffff0fc", 0, 3,
       R"({"name": "register", "bits": "11:0", "value": 252, "value_hex": "0x0fc"})"},
  };
  for (const Case& c : cases) {
    nlohmann::json doc = nlohmann::json::parse(Decode(c.name, {c.value}, true).out);
    EXPECT_EQ(doc["words"][c.word]["fields"][c.field], nlohmann::json::parse(c.json))
        << c.name << " " << c.value;
  }
  nlohmann::json found = nlohmann::json::parse(Decode("pcie", {"0x99043104"}, true).out);
  EXPECT_EQ(found["base"], 0x90000000u);
  EXPECT_EQ(found["base_hex"], "0x90000000");
  EXPECT_EQ(found["segment"], 1);
  nlohmann::json given =
      nlohmann::json::parse(Decode("pcie", {"0x99043104", "0x90000000"}, true).out);
  EXPECT_EQ(given["base"], 0x90000000u);
  EXPECT_EQ(given["segment"], nullptr) << "a base given names no segment";
  EXPECT_FALSE(nlohmann::json::parse(Decode("cf8", {"0x0"}, true).out).contains("base"));
}

// The LPC bridge registers, with the windows their codes and bits open.
TEST(DecodeCommand, LpcBridgeRegisters) {
  test::ProgramRun decode = Decode("io_decode", {"0x1210"});
  EXPECT_EQ(decode.status, 0);
  EXPECT_EQ(decode.out,
            "io_decode 0x1210\n"
            "  SERIAL_A   2:0   0x0    ports 0x3f8-0x3ff\n"
            "  SERIAL_B   6:4   0x1    ports 0x2f8-0x2ff\n"
            "  PARALLEL   9:8   0x2    ports 0x3bc-0x3be, 0x7bc-0x7be\n"
            "  FLOPPY     12    1      ports 0x370-0x375, 0x377\n");

  test::ProgramRun enable = Decode("io_enable", {"0x0402", "0x0010"});
  EXPECT_EQ(enable.status, 0);
  std::vector<std::string> lines = test::Lines(enable.out);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "io_enable 0x0402");
  EXPECT_EQ(lines[1], "  SERIAL_A   0     0");
  EXPECT_EQ(lines[2], "  SERIAL_B   1     1      ports 0x2f8-0x2ff");
  EXPECT_EQ(lines[7], "  KBC        10    1      ports 0x60, 0x64");

  test::ProgramRun range = Decode("gen_range", {"0x00fc0a01"});
  EXPECT_EQ(range.status, 0);
  EXPECT_EQ(range.out,
            "gen_range 0x00fc0a01\n"
            "  enable     0     1      decodes\n"
            "  base       15:2  0x0a00\n"
            "  mask       23:18 0xfc   address bits that do not matter\n"
            "ports 0x0a00-0x0aff\n");
  test::ProgramRun reserved = Decode("gen_range", {"0x01000a01"});
  EXPECT_EQ(reserved.err,
            "earlyio decode gen_range: warning: gen_range bits 0x01000000 belong to no field (bits "
            "31:24, "
            "17:16 and 1 should be 0)\n");
}

// Corners of the registers' decoding, with the values written out from the layouts: io_enable
// given alone (serial B at code 0 of io_decode 0, 0x3f8), the game ports' two windows 0x200-0x207
// and 0x208-0x20f (bits 8 and 9), the width read from the Attribute's bits 11:8 only, and an
// address that is a segment's base itself: offset 0 of that segment.
TEST(DecodeCommand, RegisterCorners) {
  test::ProgramRun alone = Decode("io_enable", {"0x0302"});
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(alone.out,
            "io_enable 0x0302\n"
            "  SERIAL_A   0     0\n"
            "  SERIAL_B   1     1      ports 0x3f8-0x3ff\n"
            "  PARALLEL   2     0\n"
            "  FLOPPY     3     0\n"
            "  GAME_200   8     1      ports 0x200-0x207\n"
            "  GAME_208   9     1      ports 0x208-0x20f\n"
            "  KBC        10    0\n"
            "  EC_62      11    0\n"
            "  SUPERIO_2E 12    0\n"
            "  SUPERIO_4E 13    0\n"
            "serial, parallel and floppy windows placed as io_decode 0x0000 places them\n");

  // The width code is bits 11:8 whatever the bits around it hold.
  for (const char* attribute : {"0xfffff3ff", "0x00001300", "0x000003ff"}) {
    std::vector<std::string> lines = test::Lines(Decode("attribute", {attribute}).out);
    ASSERT_GE(lines.size(), 2u) << attribute;
    EXPECT_EQ(lines[1], "  width_code 11:8  0x3    64-bit") << attribute;
  }
  std::vector<std::string> low = test::Lines(Decode("attribute", {"0xfffff0ff"}).out);
  ASSERT_GE(low.size(), 2u);
  EXPECT_EQ(low[1], "  width_code 11:8  0x0    8-bit");

  const struct {
    const char* address;
    const char* note;
    const char* location;
  } bases[] = {
      {"0x80000000", "segment 0, base 0x80000000 (the built-in topology's host block)",
       "location 00:00.0+0"},
      {"0x90000000", "segment 1, base 0x90000000 (the built-in topology's host block)",
       "location 0001:00:00.0+0"},
  };
  for (const auto& b : bases) {
    test::ProgramRun run = Decode("pcie", {b.address});
    EXPECT_EQ(run.status, 0) << b.address << run.err;
    std::vector<std::string> lines = test::Lines(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], b.note);
    EXPECT_EQ(lines.back(), b.location);
  }

  // --list names every register: a register after it is refused, with or without its value.
  for (const char* args : {"decode --list csr", "decode --list csr 0x00014104"}) {
    test::ProgramRun run = test::RunProgram(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.out, "") << args;
  }
}

// The game ports' second window as boot shows it, in text and JSON: bit 9 of io_enable given
// on the board stays set, 0x208-0x20f.
TEST(DecodeCommand, GamePortWindowInBoot) {
  const std::string board = ::testing::TempDir() + "game_208_board.json";
  {
    std::ofstream file(board);
    file << R"({"lpc": {"io_enable": "0x0200"}})";
  }
  test::ProgramRun text = test::RunWords({"boot", "--board", board});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("GAME_208   bit  9    0x208-0x20f\n"), std::string::npos) << text.out;
  test::ProgramRun json_run = test::RunWords({"boot", "--board", board, "--json"});
  ASSERT_EQ(json_run.status, 0) << json_run.err;
  const nlohmann::json doc = nlohmann::json::parse(json_run.out);
  bool found = false;
  for (const nlohmann::json& bit : doc["lpc_fields"]["io_enable"]) {
    if (bit["name"] == "GAME_208") {
      found = true;
      EXPECT_EQ(bit["ports"], nlohmann::json::parse("[[520, 527]]"));
    }
  }
  EXPECT_TRUE(found);
}

TEST(DecodeCommand, RefusalsNameTheRegisterAndTheValue) {
  struct Case {
    std::string name;
    std::vector<std::string> values;
    std::string err;
  };
  const Case cases[] = {
      {"cf8",
       {"104"},
       "earlyio decode cf8: WORD: '104' reads two ways, 0x104 or decimal 104 (0x68): write it "
       "with 0x\n"},
      {"io_decode", {"0x10000"}, ""},
      {"cf8",
       {"0x1", "0x2"},
       "earlyio decode cf8: unexpected argument '0x2' (earlyio decode cf8 --help lists the "
       "options)\n"},
  };
  for (const Case& c : cases) {
    test::ProgramRun run = Decode(c.name, c.values);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_NE(run.err.find("out of range"), std::string::npos) << run.err;
    }
  }
}

// --list --json: one list, each register with its arguments (the second optional, as the text
// writes [LOCATION]) and its help with the fields.
TEST(DecodeCommand, ListAsJson) {
  DecodeOptions options;
  options.list = true;
  options.json = true;
  test::ProgramRun run = test::RunInProcess(earlyio::RunDecode, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("[{\"name\": \"cf8\", \"arguments\": [{\"name\": \"WORD\", \"optional\": "
                          "false}], \"help\": \"The "
                          "configuration address word of port 0xcf8: enable 31, bus 23:16, "
                          "device 15:11, function 10:8, register 7:2\"}, {\"name\": \"offset\", ",
                          0),
            0u)
      << run.out;
  EXPECT_NE(
      run.out.find(", {\"name\": \"csr\", \"arguments\": [{\"name\": \"CSR_OFFSET\", "
                   "\"optional\": false}, {\"name\": \"LOCATION\", \"optional\": true}], "
                   "\"help\": \"A CSR record's two words: CsrOffset, then BoxInstance | "
                   "SocketId << 8 | Reserved << 16; csr_offset: box 31:24, fb 23:16, "
                   "size_code 14:13, offset 11:0; location: instance 7:0, socket 15:8, reserved "
                   "31:16\"}"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - 4), "\"}]\n");
}

// The program itself: the register is a subcommand of decode, --list names every one, and the
// completion offers them.
TEST(DecodeCommand, CommandLineListAndCompletion) {
  // --json after the register's name, or before it as decode's own option.
  for (const char* args : {"decode csr --json 0x05014104", "decode --json csr 0x05014104"}) {
    test::ProgramRun run = test::RunProgram(args);
    EXPECT_EQ(run.status, 0) << args << ": " << run.err;
    EXPECT_EQ(run.out.rfind("{\"register\": \"csr\"", 0), 0u) << args << ": " << run.out;
  }

  test::ProgramRun list = test::RunProgram("decode --list");
  EXPECT_EQ(list.status, 0) << list.err;
  std::vector<std::string> lines = test::Lines(list.out);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("cf8 WORD ", 0), 0u);
  EXPECT_NE(lines[0].find("enable 31, bus 23:16, device 15:11, function 10:8, register 7:2"),
            std::string::npos);
  EXPECT_EQ(lines[3].rfind("csr CSR_OFFSET [LOCATION] ", 0), 0u);

  test::ProgramRun unknown = test::RunProgram("decode mcfg 0x1");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "earlyio decode: 'mcfg' is not a subcommand; the subcommands are cf8, offset, pcie, "
            "csr, attribute, io_decode, io_enable and gen_range\n");

  test::ProgramRun none = test::RunProgram("decode");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err.rfind("earlyio decode: name a register; the registers are cf8, ", 0), 0u)
      << none.err;
}

}  // namespace

namespace {

// RunDecode called directly (as the command line never would): a name it does not know, or
// the wrong number of values, is refused in one line naming the registers or the usage.
TEST(DecodeCommand, DirectCallsAreCheckedToo) {
  struct Case {
    std::string name;
    std::vector<uint32_t> values;
    std::string err;
  };
  const Case cases[] = {
      {"mcfg",
       {1},
       "earlyio decode: 'mcfg' is not a register; the registers are cf8, offset, pcie, csr, "
       "attribute, io_decode, io_enable, gen_range (earlyio decode --list)\n"},
      {"cf8", {1, 2}, "earlyio decode: cf8 takes one value: earlyio decode cf8 WORD\n"},
      {"pcie",
       {},
       "earlyio decode: pcie takes one or two values: earlyio decode pcie ADDRESS "
       "[BASE]\n"},
  };
  for (const Case& c : cases) {
    earlyio::DecodeOptions options;
    options.name = c.name;
    options.values = c.values;
    test::ProgramRun run = test::RunInProcess(earlyio::RunDecode, options);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
