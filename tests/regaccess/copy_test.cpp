// SPDX-License-Identifier: Apache-2.0
// The one-element copies that every access operation makes: the register side sees exactly one
// access of the element's width, or two 32-bit accesses lower address first for 8 bytes. (The
// stride tables are seen through block transfers of every width code, in access_ops_test.cpp.)
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "regaccess/copy_element.h"
#include "sim/board.h"

namespace {

constexpr uint32_t kRegister = 0x00002000;
constexpr uint32_t kRamSize = 0x100;
constexpr uint8_t kUntouched = 0xAA;

// Bytes 0x11, 0x22, ... 0x88 then untouched bytes.
std::array<uint8_t, 12> Pattern() {
  return {0x11, 0x22, 0x33,       0x44,       0x55,       0x66,
          0x77, 0x88, kUntouched, kUntouched, kUntouched, kUntouched};
}

struct CopyCase {
  uint32_t code;
  uint32_t bytes;  // moved by the byte-count rule
};

const CopyCase kCopyCases[] = {
    {0, 1}, {1, 2}, {2, 4},  {3, 8},  {4, 8},  {5, 8},  {6, 8},  {7, 8},
    {8, 8}, {9, 8}, {10, 8}, {11, 8}, {12, 8}, {13, 8}, {14, 8}, {15, 8},
};

// The register accesses a copy of `bytes` makes, loads or stores, with the pattern's values.
std::vector<sim::Access> RegisterAccesses(sim::Access (*access)(uint32_t, int, uint32_t),
                                          uint32_t bytes) {
  switch (bytes) {
    case 1:
      return {access(kRegister, 8, 0x11)};
    case 2:
      return {access(kRegister, 16, 0x2211)};
    case 4:
      return {access(kRegister, 32, 0x44332211)};
    default:
      return {access(kRegister, 32, 0x44332211), access(kRegister + 4, 32, 0x88776655)};
  }
}

TEST(Copy, FromRegisterLoadsOnceAtTheElementWidth) {
  for (const CopyCase& c : kCopyCases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    sim::Board board;
    sim::BoardScope scope(board);
    board.AddRam(kRegister, kRamSize);
    std::array<uint8_t, 12> pattern = Pattern();
    for (uint32_t i = 0; i < 8; ++i) {
      board.Poke8(kRegister + i, pattern[i]);
    }
    // One byte of slack in front shows that an unaligned buffer is fine.
    std::array<uint8_t, 13> buffer;
    buffer.fill(kUntouched);

    CopyFromRegister(buffer.data() + 1, c.code, kRegister);

    EXPECT_EQ(board.trace, RegisterAccesses(sim::Load, c.bytes));
    EXPECT_EQ(buffer[0], kUntouched);
    for (uint32_t i = 0; i < 12; ++i) {
      EXPECT_EQ(buffer[1 + i], i < c.bytes ? pattern[i] : kUntouched) << "buffer byte " << i;
    }
  }
}

TEST(Copy, ToRegisterStoresOnceAtTheElementWidth) {
  for (const CopyCase& c : kCopyCases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    sim::Board board;
    sim::BoardScope scope(board);
    board.AddRam(kRegister, kRamSize);
    for (uint32_t i = 0; i < 12; ++i) {
      board.Poke8(kRegister + i, kUntouched);
    }
    std::array<uint8_t, 13> buffer;
    buffer[0] = 0xEE;
    std::array<uint8_t, 12> pattern = Pattern();
    for (uint32_t i = 0; i < 12; ++i) {
      buffer[1 + i] = pattern[i];
    }

    CopyToRegister(buffer.data() + 1, c.code, kRegister);

    EXPECT_EQ(board.trace, RegisterAccesses(sim::Store, c.bytes));
    for (uint32_t i = 0; i < 12; ++i) {
      EXPECT_EQ(board.Peek8(kRegister + i), i < c.bytes ? pattern[i] : kUntouched)
          << "register byte " << i;
    }
  }
}

}  // namespace
