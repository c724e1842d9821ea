// SPDX-License-Identifier: Apache-2.0
#include "startup/entry.h"

#include <gtest/gtest.h>

#include "sim/board.h"
#include "support/lpc_trace.h"

namespace {

using lpctrace::GenRangeRead;
using lpctrace::GenRangeWrite;
using lpctrace::Join;
using lpctrace::Rewrite;
using lpctrace::Trace;

// The board's three LPC windows on a bridge whose registers all read 0: ports 0x2E, the
// keyboard controller, then a generic window at 0x0A00 in range register 0.
Trace LpcWindowsFromZero() {
  return Join({Rewrite(0, 0, 0x0000, 0x1000), Rewrite(0, 0, 0x1000, 0x1400), GenRangeRead(0, 0),
               GenRangeWrite(0, 0x00000A01), Rewrite(0, 0, 0x1400, 0x1400)});
}

// The Super I/O script with chip registers 0x24 and 0x2A reading reg24 and reg2a. Written out
// by hand, step by step, from the board's 27-step start-up script (entry key 0x87 twice, bit 6
// of 0x24 and bit 0 of 0x2A cleared, logical device 5 given ports 0x60/0x64, interrupts 1 and
// 12, activated, register 0xF0 = 0x83, exit key 0xAA), not from startup/board_tables.cpp: a
// typo in that table shows here as a port access that differs.
Trace SioScript(uint8_t reg24, uint8_t reg2a) {
  using sim::In;
  using sim::Out;
  // clang-format off
  return {
      Out(0x2E, 8, 0x87), Out(0x2E, 8, 0x87),                         // enter
      Out(0x2E, 8, 0x24), In(0x2F, 8, reg24), Out(0x2F, 8, reg24 & 0xBF),
      Out(0x2E, 8, 0x2A), In(0x2F, 8, reg2a), Out(0x2F, 8, reg2a & 0xFE),
      Out(0x2E, 8, 0x07), Out(0x2F, 8, 0x05),                         // device 5
      Out(0x2E, 8, 0x60), Out(0x2F, 8, 0x00),
      Out(0x2E, 8, 0x61), Out(0x2F, 8, 0x60),                         // base 0x60
      Out(0x2E, 8, 0x62), Out(0x2F, 8, 0x00),
      Out(0x2E, 8, 0x63), Out(0x2F, 8, 0x64),                         // base 0x64
      Out(0x2E, 8, 0x70), Out(0x2F, 8, 0x01),                         // interrupt 1
      Out(0x2E, 8, 0x72), Out(0x2F, 8, 0x0C),                         // interrupt 12
      Out(0x2E, 8, 0x30), Out(0x2F, 8, 0x01),                         // activate
      Out(0x2E, 8, 0x07), Out(0x2F, 8, 0x05),                         // device 5 again
      Out(0x2E, 8, 0xF0), Out(0x2F, 8, 0x83),
      Out(0x2E, 8, 0xAA),                                             // leave
  };
  // clang-format on
}

// Logical device 5 holds the keyboard controller's resources and the chip is left closed.
void ExpectKeyboardControllerConfigured(const sim::SuperIo& sio) {
  EXPECT_FALSE(sio.config_mode);
  EXPECT_EQ(sio.global[0x07], 5);
  const struct {
    uint8_t reg, value;
  } expected[] = {{0x30, 0x01}, {0x60, 0x00}, {0x61, 0x60}, {0x62, 0x00},
                  {0x63, 0x64}, {0x70, 0x01}, {0x72, 0x0C}, {0xF0, 0x83}};
  for (const auto& e : expected) {
    EXPECT_EQ(sio.LdnRegister(5, e.reg), e.value) << "register 0x" << std::hex << int(e.reg);
  }
}

TEST(EarlyIoInitEntry, BootsTheDefaultBoard) {
  sim::Board board;
  sim::BoardScope scope(board);

  EXPECT_EQ(EarlyIoInitEntry(nullptr, nullptr), EFI_SUCCESS);

  EXPECT_EQ(board.trace, Join({LpcWindowsFromZero(), SioScript(0x00, 0x00)}));
  EXPECT_EQ(board.LpcIoDecode(), 0x0000);
  EXPECT_EQ(board.LpcIoEnable(), 0x1400);
  EXPECT_EQ(board.LpcGenRange(0), 0x00000A01u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(board.LpcGenRange(i), 0u);
    EXPECT_EQ(board.gen_range_mirror[i].stores, 0);
  }
  EXPECT_EQ(board.io_decode_mirror.value, 0u);
  EXPECT_EQ(board.io_decode_mirror.stores, 3);
  EXPECT_EQ(board.io_enable_mirror.value, 0x1400u);
  EXPECT_EQ(board.io_enable_mirror.stores, 3);
  EXPECT_EQ(board.gen_range_mirror[0].value, 0x00000A01u);
  EXPECT_EQ(board.gen_range_mirror[0].width, 32);
  ExpectKeyboardControllerConfigured(board.superio);
  EXPECT_EQ(board.superio.global[0x24], 0x00);
  EXPECT_EQ(board.superio.global[0x2A], 0x00);
}

// Rows 3 and 5 keep the chip registers' other bits: only bit 6 of 0x24 and bit 0 of 0x2A
// are cleared.
TEST(EarlyIoInitEntry, ScriptKeepsOtherChipBits) {
  const struct {
    uint8_t reg24, reg2a, after24, after2a;
  } cases[] = {{0xFF, 0xFF, 0xBF, 0xFE}, {0x00, 0x00, 0x00, 0x00}, {0x5A, 0x5B, 0x1A, 0x5A}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::hex << "0x24=" << int(c.reg24) << " 0x2a=" << int(c.reg2a));
    sim::Board board;
    board.superio.global[0x24] = c.reg24;
    board.superio.global[0x2A] = c.reg2a;
    sim::BoardScope scope(board);

    EXPECT_EQ(EarlyIoInitEntry(nullptr, nullptr), EFI_SUCCESS);

    EXPECT_EQ(board.trace, Join({LpcWindowsFromZero(), SioScript(c.reg24, c.reg2a)}));
    EXPECT_EQ(board.superio.global[0x24], c.after24);
    EXPECT_EQ(board.superio.global[0x2A], c.after2a);
  }
}

// A window that cannot be opened changes neither the result nor the rest of the boot.
TEST(EarlyIoInitEntry, IgnoresAFailedWindow) {
  sim::Board board;
  const uint32_t full[] = {0x0B01, 0x0C01, 0x0D01, 0x0E01};
  for (int i = 0; i < 4; ++i) {
    board.SetLpcGenRange(i, full[i]);
  }
  sim::BoardScope scope(board);

  EXPECT_EQ(EarlyIoInitEntry(nullptr, nullptr), EFI_SUCCESS);

  Trace expected =
      Join({Rewrite(0, 0, 0x0000, 0x1000), Rewrite(0, 0, 0x1000, 0x1400), GenRangeRead(0, 0x0B01),
            GenRangeRead(1, 0x0C01), GenRangeRead(2, 0x0D01), GenRangeRead(3, 0x0E01),
            Rewrite(0, 0, 0x1400, 0x1400), SioScript(0x00, 0x00)});
  EXPECT_EQ(board.trace, expected);
  EXPECT_EQ(board.LpcIoEnable(), 0x1400);
  EXPECT_EQ(board.io_enable_mirror.stores, 3);
  ExpectKeyboardControllerConfigured(board.superio);
}

}  // namespace
