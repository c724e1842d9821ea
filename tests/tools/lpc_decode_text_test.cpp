// SPDX-License-Identifier: Apache-2.0
// The decoded LPC bridge registers against what the bridge does with the bits: which windows
// an enable value opens, which ports a decode code places them at, which ports a generic
// range claims.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/registers/lpc_decode_text.h"

namespace {

using earlyio::PortSpan;
using Spans = std::vector<PortSpan>;

std::set<std::string> EnabledNames(uint16_t enable) {
  std::set<std::string> names;
  for (const earlyio::EnableBitText& bit : earlyio::DecodeIoEnable(enable, 0)) {
    names.insert(bit.name);
  }
  return names;
}

TEST(LpcDecodeText, EnableBitsNameTheWindowsTheyOpen) {
  struct Case {
    uint16_t enable;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {0x1400, {"KBC", "SUPERIO_2E"}},  // bits 10 and 12
      {0x0101, {"SERIAL_A", "GAME_200"}},
      {0x2A00, {"GAME_208", "EC_62", "SUPERIO_4E"}},  // bits 9, 11, 13
      {0x000E, {"SERIAL_B", "PARALLEL", "FLOPPY"}},
      {0x00F0, {}},  // bits 4-7 name no window
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnabledNames(c.enable), c.names) << std::hex << c.enable;
  }
  EXPECT_EQ(earlyio::UnnamedEnableBits(0xC0F0 | 0x1400), 0xC0F0);
}

TEST(LpcDecodeText, EnabledWindowsListTheirPorts) {
  // The keyboard controller is 0x60 and 0x64, the Super I/O pair 0x2e/0x2f, the embedded
  // controller 0x62 and 0x66; a serial window sits where LPC_IO_DECODE's code puts it.
  std::vector<earlyio::EnableBitText> bits = earlyio::DecodeIoEnable(0x1C01, 0x0007);
  ASSERT_EQ(bits.size(), 4u);
  EXPECT_EQ(bits[0].name, "SERIAL_A");
  EXPECT_EQ(bits[0].bit, 0u);
  EXPECT_EQ(bits[0].ports, (Spans{{0x3E8, 0x3EF}}));
  EXPECT_EQ(bits[1].ports, (Spans{{0x60, 0x60}, {0x64, 0x64}}));
  EXPECT_EQ(bits[1].bit, 10u);
  EXPECT_EQ(bits[2].ports, (Spans{{0x62, 0x62}, {0x66, 0x66}}));
  EXPECT_EQ(bits[3].ports, (Spans{{0x2E, 0x2F}}));
}

TEST(LpcDecodeText, DecodeCodesPlaceTheWindows) {
  // 0x1217: serial A code 7, serial B code 1, parallel code 2, floppy code 1.
  std::vector<earlyio::DecodeFieldText> fields = earlyio::DecodeIoDecode(0x1217);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "SERIAL_A");
  EXPECT_EQ(fields[0].code, 7u);
  EXPECT_EQ(fields[0].ports, (Spans{{0x3E8, 0x3EF}}));
  EXPECT_EQ(fields[1].code, 1u);
  EXPECT_EQ(fields[1].ports, (Spans{{0x2F8, 0x2FF}}));
  EXPECT_EQ(fields[2].code, 2u);
  EXPECT_EQ(fields[2].ports, (Spans{{0x3BC, 0x3BE}, {0x7BC, 0x7BE}}));
  EXPECT_EQ(fields[3].code, 1u);
  EXPECT_EQ(fields[3].ports, (Spans{{0x370, 0x375}, {0x377, 0x377}}));
  // Serial B in bits 6:4, not 5:3: 0x0050 is code 5, 0x2e8.
  EXPECT_EQ(earlyio::DecodeIoDecode(0x0050)[1].ports, (Spans{{0x2E8, 0x2EF}}));
  // Parallel code 3 is reserved: no ports.
  EXPECT_TRUE(earlyio::DecodeIoDecode(0x0300)[2].ports.empty());
  EXPECT_EQ(earlyio::DecodeIoDecode(0x0300)[2].code, 3u);
}

// Every code of every LPC_IO_DECODE field against the hub's published decode table (the LPC
// I/O decode ranges register of the controller hub's datasheet, written out here by hand):
// serial A and B bits 2:0 and 6:4, parallel bits 9:8 (code 3 reserved), floppy bit 12. The
// field's other bits are set, the others' clear, so a field read from a neighbour's bits
// shows too.
TEST(LpcDecodeText, EveryCodeOfEveryFieldDecodesThePublishedPorts) {
  struct Field {
    size_t index;  // in DecodeIoDecode's answer
    const char* name;
    uint32_t shift;
    std::vector<Spans> codes;
  };
  const std::vector<Spans> serial = {
      {{0x3F8, 0x3FF}}, {{0x2F8, 0x2FF}}, {{0x220, 0x227}}, {{0x228, 0x22F}},
      {{0x238, 0x23F}}, {{0x2E8, 0x2EF}}, {{0x338, 0x33F}}, {{0x3E8, 0x3EF}},
  };
  const Field fields[] = {
      {0, "SERIAL_A", 0, serial},
      {1, "SERIAL_B", 4, serial},
      {2,
       "PARALLEL",
       8,
       {{{0x378, 0x37F}, {0x778, 0x77F}},
        {{0x278, 0x27F}, {0x678, 0x67F}},
        {{0x3BC, 0x3BE}, {0x7BC, 0x7BE}},
        {}}},
      {3, "FLOPPY", 12, {{{0x3F0, 0x3F5}, {0x3F7, 0x3F7}}, {{0x370, 0x375}, {0x377, 0x377}}}},
  };
  for (const Field& f : fields) {
    for (uint32_t code = 0; code < f.codes.size(); ++code) {
      for (uint32_t others : {0x0000u, 0xFFFFu}) {
        uint32_t field_mask = static_cast<uint32_t>(f.codes.size() - 1) << f.shift;
        uint16_t value = static_cast<uint16_t>((others & ~field_mask) | code << f.shift);
        std::vector<earlyio::DecodeFieldText> decoded = earlyio::DecodeIoDecode(value);
        ASSERT_EQ(decoded.size(), 4u);
        const earlyio::DecodeFieldText& field = decoded[f.index];
        SCOPED_TRACE(std::string(f.name) + " code " + std::to_string(code) + " in " +
                     std::to_string(value));
        EXPECT_EQ(field.name, f.name);
        EXPECT_EQ(field.code, code);
        EXPECT_EQ(field.ports, f.codes[code]);
      }
    }
  }
}

// The ports a generic range claims, worked out port by port over the whole I/O space: the
// bridge compares address bits 15:2 with the base, ignoring the bits the mask field sets.
Spans ClaimedByTheBridge(uint32_t value) {
  Spans spans;
  if ((value & 1) == 0) {
    return spans;
  }
  uint32_t base = value & 0xFFFC;
  uint32_t dont_care = ((value >> 18) & 0x3F) << 2;
  for (uint32_t port = 0; port <= 0xFFFF; ++port) {
    bool claimed = true;
    for (uint32_t bit = 2; bit < 16; ++bit) {
      bool ignored = (dont_care >> bit) & 1;
      if (!ignored && ((port >> bit) & 1) != ((base >> bit) & 1)) {
        claimed = false;
      }
    }
    if (!claimed) {
      continue;
    }
    if (!spans.empty() && spans.back().last + 1 == port) {
      spans.back().last = port;
    } else {
      spans.push_back({port, port});
    }
  }
  return spans;
}

TEST(LpcDecodeText, GenericRangesClaimWhatTheBridgeDecodes) {
  struct Case {
    uint32_t value;
    Spans ports;
    size_t warnings;
  };
  const Case cases[] = {
      {0x00000A01, {{0x0A00, 0x0A03}}, 0},                    // four ports
      {0x000C0A01, {{0x0A00, 0x0A0F}}, 0},                    // mask 0x0c: sixteen
      {0x00FC0A01, {{0x0A00, 0x0AFF}}, 0},                    // mask 0xfc: 256
      {0x00080A01, {{0x0A00, 0x0A03}, {0x0A08, 0x0A0B}}, 1},  // mask 0x08: not low ones
      {0x000C0A05, {{0x0A00, 0x0A0F}}, 1},                    // base 0x0a04 under mask 0x0c
      {0x00000A03, {{0x0A00, 0x0A03}}, 1},                    // reserved bit 1
      {0x000C0A00, {}, 0},                                    // disabled
  };
  for (const Case& c : cases) {
    earlyio::GenRangeText range = earlyio::DecodeGenRange(c.value);
    EXPECT_EQ(range.enabled ? range.ports : Spans{}, c.ports) << std::hex << c.value;
    EXPECT_EQ(c.ports, ClaimedByTheBridge(c.value)) << "case table " << std::hex << c.value;
    EXPECT_EQ(range.warnings.size(), c.warnings) << std::hex << c.value;
  }
  // Masks and bases of every shape agree with the port-by-port reading.
  for (uint32_t mask = 0; mask <= 0x3F; mask += 5) {
    for (uint32_t base : {0x0000u, 0x0A04u, 0x0A08u, 0xFFFCu, 0x1234u}) {
      uint32_t value = mask << 18 | base | 1;
      EXPECT_EQ(earlyio::DecodeGenRange(value).ports, ClaimedByTheBridge(value))
          << std::hex << value;
    }
  }
  EXPECT_EQ(earlyio::DecodeGenRange(0x000C0A01).base, 0x0A00u);
  EXPECT_EQ(earlyio::DecodeGenRange(0x000C0A01).mask, 0x0Cu);
}

TEST(LpcDecodeText, ReportLinesShowTheFields) {
  EXPECT_EQ(earlyio::GenRangeLines(0x00080A01),
            (std::vector<std::string>{
                "enabled, base 0x0a00, mask 0x08: ports 0x0a00-0x0a03, 0x0a08-0x0a0b",
                "warning: mask 0x08 is not a run of low ones: the ports are not one span"}));
  EXPECT_EQ(earlyio::IoEnableLines(0x1400, 0),
            (std::vector<std::string>{"KBC        bit  10   0x60, 0x64",
                                      "SUPERIO_2E bit  12   0x2e-0x2f"}));
}

}  // namespace
