// SPDX-License-Identifier: Apache-2.0
#include "startup/lpc_decode.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/board.h"
#include "startup/lpc_registers.h"
#include "support/lpc_trace.h"

namespace {

using lpctrace::GenRangeRead;
using lpctrace::GenRangeWrite;
using lpctrace::Join;
using lpctrace::Rewrite;
using lpctrace::Trace;

// One ProgramLpcDecode request, with the decode and enable values the bridge holds before it and
// must hold after it. In "serial A 0x3F8 code 0", decode 0x0077 loses field 0x0007 and takes code
// 0, giving 0x0070, while enable gains bit 0.
struct DecodeCase {
  const char* name;
  // Values as the table uses them: 1 floppy, 2 and 3 keyboard controller, 5 a keyboard controller
  // close, 6 serial, 7 parallel, 8 game, 255 other.
  uint32_t kind;
  uint16_t base;
  // For kind 6, selector 0 picks serial A. Each nonzero selector shown here (1, 0x10, 0x80 and
  // 0xFF) picks serial B.
  uint8_t selector;
  uint16_t decode_before, enable_before;
  uint16_t decode_after, enable_after;
};

// Accepted requests: both registers are rewritten, each followed by its mirror.
const DecodeCase kAccepted[] = {
    {"floppy close", 1, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFF7},
    {"floppy 0x3F0", 1, 0x3F0, 0, 0xFFFF, 0x0000, 0xEFFF, 0x0008},
    {"floppy 0x370", 1, 0x370, 0, 0x0000, 0x0000, 0x1000, 0x0008},
    {"kbc close", 2, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFBFF},
    {"kbc 0x60", 2, 0x60, 0, 0x0000, 0x0000, 0x0000, 0x0400},
    {"kbc kind 3 any base", 3, 0x1234, 0, 0xABCD, 0x0000, 0xABCD, 0x0400},
    {"kbc kind 5 close", 5, 0, 7, 0x0000, 0x0401, 0x0000, 0x0001},
    {"serial A close", 6, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE},
    {"serial B close", 6, 0, 0x10, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFD},
    {"serial A 0x3F8 code 0", 6, 0x3F8, 0, 0x0077, 0x0000, 0x0070, 0x0001},
    {"serial A 0x3E8 code 7", 6, 0x3E8, 0, 0x0000, 0x0000, 0x0007, 0x0001},
    {"serial A 0x238 code 4", 6, 0x238, 0, 0xFFFF, 0x0000, 0xFFFC, 0x0001},
    {"serial B 0x2F8 code 1", 6, 0x2F8, 1, 0x0007, 0x0000, 0x0017, 0x0002},
    {"serial B 0x2E8 code 5", 6, 0x2E8, 0x80, 0xFFFF, 0x0001, 0xFFDF, 0x0003},
    {"parallel close", 7, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFB},
    {"parallel 0x378 code 0", 7, 0x378, 0, 0xFFFF, 0x0000, 0xFCFF, 0x0004},
    {"parallel 0x278 code 1", 7, 0x278, 0, 0x0000, 0x0000, 0x0100, 0x0004},
    {"parallel 0x3BC code 2", 7, 0x3BC, 0, 0x0100, 0x0000, 0x0200, 0x0004},
    {"game close clears both", 8, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFCFF},
    {"game 0x200", 8, 0x200, 0, 0x1234, 0x0000, 0x1234, 0x0100},
    {"game 0x208", 8, 0x208, 0, 0x0000, 0x0100, 0x0000, 0x0300},
    {"other 0x2E", 255, 0x2E, 2, 0x0000, 0x0000, 0x0000, 0x1000},
    {"other 0x4E", 255, 0x4E, 0, 0x0000, 0x1000, 0x0000, 0x3000},
    {"other 0x62", 255, 0x62, 0, 0x0000, 0x0000, 0x0000, 0x0800},
};

// Base 0 closes a window: only its enable bit is cleared and decode keeps its value. "game close"
// clears bits 0x0100 and 0x0200 together.
TEST(ProgramLpcDecode, RuleTable) {
  for (const DecodeCase& c : kAccepted) {
    SCOPED_TRACE(c.name);
    // A fresh board for each case, so that one case's registers, mirrors and trace cannot reach
    // the next.
    sim::Board board;
    board.SetLpcIoDecode(c.decode_before);
    board.SetLpcIoEnable(c.enable_before);
    sim::BoardScope scope(board);

    EXPECT_EQ(ProgramLpcDecode(c.kind, c.base, c.selector), EFI_SUCCESS);

    // The whole trace is compared, so both registers must be read and written back even when a
    // value does not change, each with its mirror store.
    EXPECT_EQ(board.trace,
              Rewrite(c.decode_before, c.decode_after, c.enable_before, c.enable_after));
    EXPECT_EQ(board.LpcIoDecode(), c.decode_after);
    EXPECT_EQ(board.LpcIoEnable(), c.enable_after);
    EXPECT_EQ(board.io_decode_mirror.value, c.decode_after);
    EXPECT_EQ(board.io_enable_mirror.value, c.enable_after);
    // Each mirror store must be 16 bits wide, the width of the register it copies.
    EXPECT_EQ(board.io_decode_mirror.width, 16);
    EXPECT_EQ(board.io_enable_mirror.width, 16);
  }
}

// Every address of every window that has a decode field, opened on a bridge whose decode
// register reads all zeros and on one that reads all ones: the address's code lands in the
// window's field, every other decode bit keeps its value, and the window's enable bit is set.
// The addresses and their codes are the bridge's decode field layout.
TEST(ProgramLpcDecode, EveryAddressOfEveryDecodedWindowWritesItsCode) {
  // A fixed window whose base is encoded as its index in bases, shifted into field.
  struct Window {
    const char* name;
    uint32_t kind;
    uint8_t selector;
    uint16_t field;  // the decode field's bits
    int shift;
    uint16_t enable;
    std::vector<uint16_t> bases;  // in code order
  };
  // Both serial fields take the same eight bases. Index 4 is 0x238, matching "serial A 0x238 code
  // 4" in kAccepted.
  const std::vector<uint16_t> serial = {0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8};
  const Window windows[] = {
      {"floppy", 1, 0, 0x1000, 12, 0x0008, {0x3F0, 0x370}},
      {"serial A", 6, 0, 0x0007, 0, 0x0001, serial},
      {"serial B", 6, 1, 0x0070, 4, 0x0002, serial},
      {"serial B, selector 0xFF", 6, 0xFF, 0x0070, 4, 0x0002, serial},
      {"parallel", 7, 0, 0x0300, 8, 0x0004, {0x378, 0x278, 0x3BC}},
  };
  for (const Window& w : windows) {
    for (uint16_t code = 0; code < w.bases.size(); ++code) {
      // Starting from all zeros and from all ones shows that the field is both cleared and set,
      // and that no bit outside it moves.
      for (uint16_t before : {uint16_t{0x0000}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(::testing::Message() << w.name << " base 0x" << std::hex << w.bases[code]
                                          << " decode before 0x" << before);
        sim::Board board;
        board.SetLpcIoDecode(before);
        sim::BoardScope scope(board);

        EXPECT_EQ(ProgramLpcDecode(w.kind, w.bases[code], w.selector), EFI_SUCCESS);

        // For serial B, code 5 with before 0xFFFF gives (0xFFFF & ~0x0070) | 0x50 = 0xFFDF, the
        // same value as the kAccepted row.
        uint16_t decode = static_cast<uint16_t>((before & ~w.field) | code << w.shift);
        EXPECT_EQ(board.LpcIoDecode(), decode);
        EXPECT_EQ(board.io_decode_mirror.value, decode);
        // The enable register is never set on this board, so the expected value is the window's
        // bit alone.
        EXPECT_EQ(board.LpcIoEnable(), w.enable);
        EXPECT_EQ(board.io_enable_mirror.value, w.enable);
      }
    }
  }
}

TEST(ProgramLpcDecode, UnsupportedRequestsMakeNoAccess) {
  struct Request {
    uint32_t kind;
    uint16_t base;
    uint8_t selector;
  };
  // The list covers bases no window of that kind decodes, base 0 for kind 255, and unknown kinds.
  // 0x100000FF and 0x80000002 match an accepted kind only in their low bits, so the full 32-bit
  // kind must be compared.
  const Request unsupported[] = {
      {1, 0x3F8, 0},
      {1, 0x3F1, 0},
      {6, 0x3F9, 0},
      {6, 0x3F9, 1},
      {6, 0x2F0, 0},
      {6, 0x2F0, 1},
      {6, 0x2E0, 0},
      {6, 0x2E0, 1},
      {6, 0x378, 0},
      {7, 0x3F8, 0},
      {7, 0x379, 0},
      {8, 0x204, 0},
      {8, 0x201, 0},
      {255, 0, 0},
      {255, 0, 1},
      {0, 0x60, 0},
      {0, 0, 0},
      {9, 0x60, 0},
      {254, 0x2E, 0},
      {256, 0x2E, 0},
      {0xFFFFFFFF, 0x2E, 0},
      {0x100000FF, 0x2E, 0},
      {0x80000002, 0x60, 0},
  };
  for (const Request& r : unsupported) {
    SCOPED_TRACE(::testing::Message() << "kind " << r.kind << " base 0x" << std::hex << r.base
                                      << " selector " << int(r.selector));
    sim::Board board;
    sim::BoardScope scope(board);
    EXPECT_EQ(ProgramLpcDecode(r.kind, r.base, r.selector), EFI_UNSUPPORTED);
    // An empty trace: a rejected request must be refused before any port or mirror access.
    EXPECT_EQ(board.trace, Trace{});
  }
}

// Generic range registers before a claim for base, and what the claim should leave.
struct ClaimCase {
  const char* name;
  uint16_t base;
  std::array<uint32_t, 4> before;
  // Registers are searched by index. The first one whose bit 0 is clear (other bits may remain),
  // or that already holds the base, is taken.
  int chosen;  // index written, or -1
  // The base with bits 1:0 dropped, plus enable bit 0: 0xA02 gives 0x00000A01. A holder such as
  // 0x00FC0A01 is rewritten without its upper bits.
  uint32_t value;
};

const ClaimCase kClaims[] = {
    {"all free: register 0", 0xA00, {0, 0, 0, 0}, 0, 0x00000A01},
    {"0 and 1 in use: register 2", 0xA00, {0x00000B01, 0x00040C01, 0, 0}, 2, 0x00000A01},
    {"free 0 before holder 2", 0xA00, {0, 0x00000B01, 0x00000A01, 0}, 0, 0x00000A01},
    {"disabled with bits left is free", 0xA00, {0x12340B00, 0, 0, 0}, 0, 0x00000A01},
    {"holder rewritten as four ports", 0xA00, {0x00000B01, 0x00FC0A01, 0, 0}, 1, 0x00000A01},
    {"base bits 1:0 dropped", 0xA02, {0, 0, 0, 0}, 0, 0x00000A01},
    {"last register free", 0x1000, {0x0B01, 0x0C01, 0x0D01, 0x0000}, 3, 0x00001001},
    {"all four in use", 0xA00, {0x0B01, 0x0C01, 0x0D01, 0x00FC0E01}, -1, 0},
};

TEST(ClaimGenericIoRange, SearchByIndex) {
  for (const ClaimCase& c : kClaims) {
    SCOPED_TRACE(c.name);
    sim::Board board;
    for (int i = 0; i < 4; ++i) {
      board.SetLpcGenRange(i, c.before[i]);
    }
    sim::BoardScope scope(board);

    EXPECT_EQ(ClaimGenericIoRange(c.base), c.chosen < 0 ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS);

    Trace expected;
    // Reads stop at the chosen register, so chosen 2 means three reads. With no register chosen,
    // all four are read.
    int searched = c.chosen < 0 ? 4 : c.chosen + 1;
    for (int i = 0; i < searched; ++i) {
      expected = Join({expected, GenRangeRead(i, c.before[i])});
    }
    if (c.chosen >= 0) {
      expected = Join({expected, GenRangeWrite(c.chosen, c.value)});
    }
    EXPECT_EQ(board.trace, expected);
    for (int i = 0; i < 4; ++i) {
      // Only the chosen register changes, and it gets exactly one mirror store. Every other
      // register keeps its value and its mirror is never stored.
      EXPECT_EQ(board.LpcGenRange(i), i == c.chosen ? c.value : c.before[i]) << "register " << i;
      EXPECT_EQ(board.gen_range_mirror[i].stores, i == c.chosen ? 1 : 0) << "mirror " << i;
    }
  }
}

// An "other" base that no fixed window covers takes a generic range first, then rewrites
// the decode and enable registers unchanged.
TEST(ProgramLpcDecode, GenericWindowThenUnchangedRewrite) {
  // Register 0 is busy with 0xB01, so register 1 is read, found free and written 0x0A01. Only then
  // are decode 0x0010 and enable 0x1400 rewritten as they were.
  sim::Board board;
  board.SetLpcIoDecode(0x0010);
  board.SetLpcIoEnable(0x1400);
  board.SetLpcGenRange(0, 0x00000B01);
  sim::BoardScope scope(board);

  // Selector 0x10 changes nothing in the expected trace for this kind.
  EXPECT_EQ(ProgramLpcDecode(LPC_DEVICE_OTHER, 0x0A00, 0x10), EFI_SUCCESS);

  EXPECT_EQ(board.trace,
            Join({GenRangeRead(0, 0x00000B01), GenRangeRead(1, 0), GenRangeWrite(1, 0x00000A01),
                  Rewrite(0x0010, 0x0010, 0x1400, 0x1400)}));
}

// With every generic range in use the window is not opened: the caller is told so, and the
// decode and enable registers are still rewritten unchanged with their mirrors.
TEST(ProgramLpcDecode, NoFreeGenericRange) {
  sim::Board board;
  board.SetLpcIoDecode(0x0207);
  board.SetLpcIoEnable(0x1401);
  const uint32_t full[] = {0x0B01, 0x0C01, 0x0D01, 0x0E01};
  for (int i = 0; i < 4; ++i) {
    board.SetLpcGenRange(i, full[i]);
  }
  sim::BoardScope scope(board);

  // EFI_OUT_OF_RESOURCES comes after all four registers are read, yet the decode and enable
  // rewrite still follows.
  EXPECT_EQ(ProgramLpcDecode(LPC_DEVICE_OTHER, 0x0A00, 0), EFI_OUT_OF_RESOURCES);

  EXPECT_EQ(board.trace,
            Join({GenRangeRead(0, 0x0B01), GenRangeRead(1, 0x0C01), GenRangeRead(2, 0x0D01),
                  GenRangeRead(3, 0x0E01), Rewrite(0x0207, 0x0207, 0x1401, 0x1401)}));
  EXPECT_EQ(board.io_decode_mirror.value, 0x0207u);
  EXPECT_EQ(board.io_enable_mirror.value, 0x1401u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(board.LpcGenRange(i), full[i]);
    // No generic range mirror is ever stored when no register is claimed.
    EXPECT_FALSE(board.gen_range_mirror[i].value.has_value());
  }
}

}  // namespace
