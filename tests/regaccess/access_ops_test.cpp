// SPDX-License-Identifier: Apache-2.0
// PCI Express reads, writes, block transfers and modifies through RegisterAccessTable's slots,
// reaching scratch functions through memory-mapped configuration windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/register_board.h"
#include "regaccess/access_ops.h"
#include "regaccess/access_table.h"
#include "regaccess/records.h"

namespace {

using namespace regtest;
using sim::Load;
using sim::Store;
using Accesses = std::vector<sim::Access>;

// Segment 1's window ends at 0xFFFFFFFF; its last function holds the top registers.
constexpr uint32_t kTopWindow = 0xF0000000;

// The fixture has two scratch functions: 1:2.3 on segment 0, and 255:31.7 on segment 1. Segment
// 1's window at 0xF0000000 puts register 0xFFC of 255:31.7 at 0xFFFFFFFC, the last dword below 4
// GB.
class AccessOpsTest : public RegisterBoardTest {
 protected:
  AccessOpsTest()
      : scratch_(board_.AddScratchFunction(0, 1, 2, 3)),
        top_(board_.AddScratchFunction(1, 255, 31, 7)) {
    board_.AddConfigWindow(kTopWindow, 1);
    // These are the bases that records ending in kHost reach, as Reg() and TopReg() expect.
    SetHostSegmentBase(0, 0, kPcieBaseLow);
    SetHostSegmentBase(1, 0, kTopWindow);
  }

  // The width code goes in bits 8 and up of the fourth field, and count defaults to 0. TopRecord
  // differs only in naming 255:31.7 on segment 1.
  static PcieAddress Record(uint32_t reg, uint32_t width, uint16_t count = 0) {
    return {Cfg(1, 2, 3, reg), 0, count, width << 8, kHost};
  }
  static PcieAddress TopRecord(uint32_t reg, uint32_t width, uint16_t count = 0) {
    return {Cfg(255, 31, 7, reg), 1, count, width << 8, kHost};
  }
  static uint32_t Reg(uint32_t reg) { return kPcieBaseLow + Cfg(1, 2, 3, reg); }
  // This is the address the board sees: window base plus the Cfg offset. TopReg(0xFFC) is
  // 0xF0000000 + 0x0FFFFFFC = 0xFFFFFFFC.
  static uint32_t TopReg(uint32_t reg) { return kTopWindow + Cfg(255, 31, 7, reg); }

  // This copies bytes straight into config space, so the seeding never shows among the recorded
  // accesses.
  void SetRegisters(sim::PciFunction& function, uint32_t reg, std::vector<uint8_t> bytes) {
    std::memcpy(&function.config[reg], bytes.data(), bytes.size());
  }
  // Register accesses in both windows, from the last ClearRecords on.
  Accesses RegisterAccesses() const { return AccessesIn(kPcieBaseLow, 0x20000000); }

  // These references from AddScratchFunction index the same config bytes the accesses reach, so
  // tests seed and inspect registers through them.
  sim::PciFunction& scratch_;
  sim::PciFunction& top_;
};

// --- block checks ---

struct BlockErrorCase {
  const char* name;
  PcieAddress record;
  size_t buffer_offset;  // from an 8-aligned buffer; SIZE_MAX for null
  // Both the read and the write must return this status.
  EfiStatus status;
};

// Each case runs as a read and as a write through the ADDR_PCIE_BLOCK column. A failing check must
// touch no register and write no buffer byte.
TEST_F(AccessOpsTest, BlockErrorsAreReportedBeforeAnyRegisterAccess) {
  const BlockErrorCase cases[] = {
      {"null buffer, count 0", Record(0x40, 0, 0), SIZE_MAX, EFI_INVALID_PARAMETER},
      {"width code 12", Record(0x40, 12, 1), 0, EFI_INVALID_PARAMETER},
      {"width code 15", Record(0x40, 15, 1), 0, EFI_INVALID_PARAMETER},
      {"misaligned address, count 0", Record(0x41, 1, 0), 0, EFI_UNSUPPORTED},
      {"32-bit at ...2", Record(0x42, 2, 1), 0, EFI_UNSUPPORTED},
      {"16-bit FIFO at odd address", Record(0x41, 5, 1), 0, EFI_UNSUPPORTED},
      {"32-bit, buffer at 2", Record(0x40, 2, 1), 2, EFI_UNSUPPORTED},
      {"16-bit, odd buffer", Record(0x40, 1, 1), 1, EFI_UNSUPPORTED},
      {"64-bit, buffer at 2", Record(0x40, 3, 1), 2, EFI_UNSUPPORTED},
      {"two 32-bit past 4 GB", TopRecord(0xFFC, 2, 2), 0, EFI_UNSUPPORTED},
      {"two 32-bit fills past 4 GB", TopRecord(0xFFC, 10, 2), 0, EFI_UNSUPPORTED},
      {"two 64-bit past 4 GB", TopRecord(0xFF8, 3, 2), 0, EFI_UNSUPPORTED},
      // Several wrong at once: the first check in order gives the status.
      {"null buffer, two 32-bit past 4 GB", TopRecord(0xFFC, 2, 2), SIZE_MAX,
       EFI_INVALID_PARAMETER},
      {"null buffer, misaligned address", Record(0x41, 2, 1), SIZE_MAX, EFI_INVALID_PARAMETER},
      {"code 12, five bytes past 4 GB", TopRecord(0xFFC, 12, 5), 0, EFI_INVALID_PARAMETER},
      {"code 14, two past 4 GB, odd buffer", TopRecord(0xFFC, 14, 2), 1, EFI_INVALID_PARAMETER},
      {"code 15, misaligned address past 4 GB", TopRecord(0xFFE, 15, 2), 0, EFI_INVALID_PARAMETER},
      {"null buffer, code 13, past 4 GB", TopRecord(0xFFC, 13, 9), SIZE_MAX, EFI_INVALID_PARAMETER},
  };
  // The buffer is 8-aligned, so buffer_offset alone sets the buffer's alignment.
  alignas(8) uint8_t buffer[64];
  for (const BlockErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool read : {true, false}) {
      std::memset(buffer, 0xA5, sizeof buffer);
      ClearRecords();
      PcieAddress record = c.record;
      void* at = c.buffer_offset == SIZE_MAX ? nullptr : buffer + c.buffer_offset;
      EfiStatus status = read ? RegisterAccessTable.Read[ADDR_PCIE_BLOCK](&record, at)
                              : RegisterAccessTable.Write[ADDR_PCIE_BLOCK](&record, at);
      EXPECT_EQ(status, c.status);
      EXPECT_TRUE(RegisterAccesses().empty());
      // Only the byte at the buffer position (byte 0 when null) is checked to still hold the 0xA5
      // fill.
      EXPECT_EQ(buffer[c.buffer_offset == SIZE_MAX ? 0 : c.buffer_offset], 0xA5);
    }
  }
}

// These arguments go straight to CheckBlockParameters, and width is the bare code, not shifted as
// in a record.
struct CheckCase {
  uint32_t count;
  uint32_t width;
  uint32_t address;
  size_t buffer_offset;
  EfiStatus status;
};

// The range is judged by the last byte touched. 0xFFFF bytes from 0xFFFF0001 end at 0xFFFF0001 +
// 0xFFFE = 0xFFFFFFFF, but from 0xFFFF0002 they would reach 0x100000000. A FIFO counts as one
// element, a fill still advances the address, and a 64-bit buffer at offset 4 is accepted while a
// 64-bit fill buffer at offset 2 is not.
TEST(CheckBlockParameters, RangeEndsAtFourGigabytesAndBuffersNeedAtMostFourByteAlignment) {
  const CheckCase cases[] = {
      {0xFFFF, WIDTH_UINT8, 0xFFFF0001, 0, EFI_SUCCESS},  // last byte at 0xFFFFFFFF
      {0xFFFF, WIDTH_UINT8, 0xFFFF0002, 0, EFI_UNSUPPORTED},
      {0x40000000, WIDTH_UINT32, 0, 0, EFI_SUCCESS},  // the whole 4 GB
      {0x40000001, WIDTH_UINT32, 0, 0, EFI_UNSUPPORTED},
      {1, WIDTH_UINT64, 0xFFFFFFF8, 0, EFI_SUCCESS},
      {0, WIDTH_UINT8, 0xFFFFFFFF, 0, EFI_SUCCESS},
      {0xFFFF, WIDTH_FIFO_UINT64, 0xFFFFFFF8, 0, EFI_SUCCESS},  // a FIFO is one element
      {5, WIDTH_FIFO_UINT32, 0xFFFFFFFC, 0, EFI_SUCCESS},
      {2, WIDTH_FILL_UINT16, 0xFFFFFFFE, 0, EFI_UNSUPPORTED},
      {1, WIDTH_UINT64, 0x1000, 4, EFI_SUCCESS},
      {1, WIDTH_FILL_UINT64, 0x1000, 2, EFI_UNSUPPORTED},
      {1, WIDTH_UINT8, 0x1001, 3, EFI_SUCCESS},
      {1, WIDTH_FIFO_UINT32, 0x1000, 4, EFI_SUCCESS},
      // Several wrong at once: an invalid width code comes before the address and range.
      {2, 12, 0xFFFFFFFF, 0, EFI_INVALID_PARAMETER},
      {0, 15, 0xFFFFFFFF, 1, EFI_INVALID_PARAMETER},
  };
  alignas(8) uint8_t buffer[16];
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x code " << c.width << " at 0x" << std::hex
                                    << c.address << " buffer +" << c.buffer_offset);
    EXPECT_EQ(CheckBlockParameters(c.count, c.width, c.address, buffer + c.buffer_offset),
              c.status);
  }
}

// Each row has a second fault, named in its trailing comment, and the null buffer still decides
// the status.
TEST(CheckBlockParameters, NullBufferComesFirst) {
  const CheckCase cases[] = {
      {2, WIDTH_UINT32, 0xFFFFFFFC, 0, EFI_INVALID_PARAMETER},  // and past 4 GB
      {1, WIDTH_UINT16, 0x1001, 0, EFI_INVALID_PARAMETER},      // and a misaligned address
      {1, 12, 0xFFFFFFFF, 0, EFI_INVALID_PARAMETER},            // and code 12 at the top
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.count << " x code " << c.width << " at 0x" << std::hex << c.address);
    EXPECT_EQ(CheckBlockParameters(c.count, c.width, c.address, nullptr), c.status);
  }
}

// --- block transfers ---

TEST_F(AccessOpsTest, BlockOfCountZeroSucceedsWithoutAccess) {
  alignas(8) uint8_t buffer[8] = {};
  // A count of 0 with an aligned address and a real buffer passes every check and moves nothing.
  // With a misaligned address it is refused, as the error table shows.
  PcieAddress record = Record(0x40, 2, 0);
  EXPECT_EQ(RegisterAccessTable.Read[ADDR_PCIE_BLOCK](&record, buffer), EFI_SUCCESS);
  EXPECT_EQ(RegisterAccessTable.Write[ADDR_PCIE_BLOCK](&record, buffer), EFI_SUCCESS);
  EXPECT_TRUE(RegisterAccesses().empty());
}

// A FIFO block on the last register below 4 GB reads it again and again: no address advances
// past the top. Every width code's walk is in the table below.
TEST_F(AccessOpsTest, FifoBlockOnTheLastRegisterStaysThere) {
  SetRegisters(top_, 0xFFC, {0x78, 0x56, 0x34, 0x12});
  alignas(8) uint32_t in[6] = {0, 0, 0, 0, 0, 0xA5A5A5A5};
  // The five elements pass the range check as one FIFO element. The buffer still advances 4 bytes
  // each, filling in[0] to in[4] and leaving the sentinel in[5].
  PcieAddress read = TopRecord(0xFFC, WIDTH_FIFO_UINT32, 5);
  EXPECT_EQ(RegisterAccessTable.Read[ADDR_PCIE_BLOCK](&read, in), EFI_SUCCESS);
  EXPECT_EQ(RegisterAccesses(), Accesses(5, Load(0xFFFFFFFC, 32, 0x12345678)));
  EXPECT_EQ(std::vector<uint32_t>(in, in + 6),
            (std::vector<uint32_t>{0x12345678, 0x12345678, 0x12345678, 0x12345678, 0x12345678,
                                   0xA5A5A5A5}));
}

// Every width code as a block of three elements, read and written: the registers each element
// reaches and the buffer bytes it fills or takes follow the width table (element size from bits
// 1:0; plain walks both, FIFO stays on the register, fill stays on the buffer element).
TEST_F(AccessOpsTest, BlocksOfEveryWidthCodeTouchTheAddressesAndBufferBytesOfTheirKind) {
  struct WidthCase {
    uint32_t code;
    uint32_t bytes;         // element size
    uint32_t address_step;  // register address advance per element
    uint32_t buffer_step;   // buffer position advance per element
  };
  // A zero step marks the kind. For example, fill code 9 reads registers 0x40, 0x42 and 0x44 all
  // into buffer bytes 0-1, and FIFO code 5 reads 0x40 three times into bytes 0-5.
  const WidthCase cases[] = {
      {0, 1, 1, 1}, {1, 2, 2, 2}, {2, 4, 4, 4}, {3, 8, 8, 8}, {4, 1, 0, 1},  {5, 2, 0, 2},
      {6, 4, 0, 4}, {7, 8, 0, 8}, {8, 1, 1, 0}, {9, 2, 2, 0}, {10, 4, 4, 0}, {11, 8, 8, 0},
  };
  constexpr uint32_t kCount = 3;
  constexpr uint32_t kFirst = 0x40;
  constexpr uint8_t kUntouched = 0xA5;
  // Register byte i of the scratch function holds 0x10 + i; buffer byte i to write holds 0xC0 + i.
  auto accesses = [](sim::Access (*make)(uint32_t, int, uint32_t), uint32_t reg, uint32_t bytes,
                     const uint8_t* value) {
    // This assembles n bytes from position at as a little-endian value, the form in which the
    // board reports a load or store.
    auto word = [&](uint32_t at, uint32_t n) {
      uint32_t v = 0;
      for (uint32_t i = 0; i < n; ++i) {
        v |= static_cast<uint32_t>(value[at + i]) << (8 * i);
      }
      return v;
    };
    // An 8-byte element is expected as two 32-bit accesses, lower address first; other sizes are
    // expected as one access of their own width.
    if (bytes == 8) {
      return Accesses{make(Reg(reg), 32, word(0, 4)), make(Reg(reg + 4), 32, word(4, 4))};
    }
    return Accesses{make(Reg(reg), static_cast<int>(8 * bytes), word(0, bytes))};
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "width code " << c.code);
    // Read: element k comes from register kFirst + k * step into buffer position k * step.
    for (uint32_t i = 0; i < 0x40; ++i) {
      scratch_.config[kFirst + i] = static_cast<uint8_t>(0x10 + i);
    }
    // Three elements of at most 8 bytes use 24 bytes, and the remaining bytes must keep 0xA5.
    alignas(8) uint8_t in[40];
    std::memset(in, kUntouched, sizeof in);
    std::vector<uint8_t> expected_in(in, in + sizeof in);
    Accesses expected;
    for (uint32_t k = 0; k < kCount; ++k) {
      uint32_t reg = kFirst + k * c.address_step;
      Accesses element = accesses(Load, reg, c.bytes, &scratch_.config[reg]);
      expected.insert(expected.end(), element.begin(), element.end());
      // With a fill code every element lands at position 0, so the last one wins. Code 9 leaves
      // 0x14 0x15 there, which the block read must match.
      std::memcpy(&expected_in[k * c.buffer_step], &scratch_.config[reg], c.bytes);
    }
    ClearRecords();
    PcieAddress read = Record(kFirst, c.code, kCount);
    EXPECT_EQ(RegisterAccessTable.Read[ADDR_PCIE_BLOCK](&read, in), EFI_SUCCESS);
    EXPECT_EQ(RegisterAccesses(), expected);
    EXPECT_EQ(std::vector<uint8_t>(in, in + sizeof in), expected_in);

    // Write: element k goes from buffer position k * step to register kFirst + k * step.
    alignas(8) uint8_t out[40];
    for (uint32_t i = 0; i < sizeof out; ++i) {
      out[i] = static_cast<uint8_t>(0xC0 + i);
    }
    expected.clear();
    for (uint32_t k = 0; k < kCount; ++k) {
      uint32_t reg = kFirst + k * c.address_step;
      // Each expected store takes its value from the buffer bytes that element reads, which is
      // out[0] onward every time for a fill code.
      Accesses element = accesses(Store, reg, c.bytes, &out[k * c.buffer_step]);
      expected.insert(expected.end(), element.begin(), element.end());
    }
    ClearRecords();
    PcieAddress write = Record(kFirst, c.code, kCount);
    EXPECT_EQ(RegisterAccessTable.Write[ADDR_PCIE_BLOCK](&write, out), EFI_SUCCESS);
    EXPECT_EQ(RegisterAccesses(), expected);
  }
}

// --- single accesses ---

TEST_F(AccessOpsTest, SingleAccessesMoveExactlyTheirWidthAndIgnoreCount) {
  SetRegisters(scratch_, 0x40, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  uint8_t buffer[8];
  std::memset(buffer, 0xA5, sizeof buffer);
  // The single-access column ignores count 9: there is one 32-bit load, and buffer bytes 4-7 keep
  // 0xA5.
  PcieAddress record = Record(0x40, WIDTH_UINT32, 9);
  EXPECT_EQ(RegisterAccessTable.Read[ADDR_PCIE](&record, buffer), EFI_SUCCESS);
  EXPECT_EQ(RegisterAccesses(), (Accesses{Load(Reg(0x40), 32, 0x04030201)}));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8),
            (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0xA5, 0xA5, 0xA5, 0xA5}));

  ClearRecords();
  const uint8_t out[8] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
  // Both writes take their value from the start of out: 0xB0 for 8 bits at 0x81, and 0xB1B0 for 16
  // bits at 0x82.
  record = Record(0x81, WIDTH_UINT8);
  EXPECT_EQ(RegisterAccessTable.Write[ADDR_PCIE](&record, const_cast<uint8_t*>(out)), EFI_SUCCESS);
  record = Record(0x82, WIDTH_UINT16);
  EXPECT_EQ(RegisterAccessTable.Write[ADDR_PCIE](&record, const_cast<uint8_t*>(out)), EFI_SUCCESS);
  EXPECT_EQ(RegisterAccesses(),
            (Accesses{Store(Reg(0x81), 8, 0xB0), Store(Reg(0x82), 16, 0xB1B0)}));
}

TEST_F(AccessOpsTest, EveryWidthCodeFromThreeUpMovesEightBytesLowerAddressFirst) {
  SetRegisters(scratch_, 0x40, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  const uint8_t out[8] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
  // Codes 12 and 15 are refused by block transfers, but a single access treats them, like 3, as 8
  // bytes moved as two 32-bit accesses.
  for (uint32_t width : {3u, 4u, 7u, 8u, 11u, 12u, 15u}) {
    SCOPED_TRACE(width);
    ClearRecords();
    uint8_t in[8] = {};
    PcieAddress record = Record(0x40, width);
    EXPECT_EQ(RegisterAccessTable.Read[ADDR_PCIE](&record, in), EFI_SUCCESS);
    EXPECT_EQ(std::memcmp(in, &scratch_.config[0x40], 8), 0);
    record = Record(0x80, width);
    EXPECT_EQ(RegisterAccessTable.Write[ADDR_PCIE](&record, const_cast<uint8_t*>(out)),
              EFI_SUCCESS);
    EXPECT_EQ(RegisterAccesses(),
              (Accesses{Load(Reg(0x40), 32, 0x04030201), Load(Reg(0x44), 32, 0x08070605),
                        Store(Reg(0x80), 32, 0xB3B2B1B0), Store(Reg(0x84), 32, 0xB7B6B5B4)}));
  }
}

// --- modify ---

TEST_F(AccessOpsTest, ModifyMergesTheElementBytesBetweenOneReadAndOneWrite) {
  SetRegisters(scratch_, 0x40, {0x34, 0x12, 0x77, 0x77});
  // With registers holding 0x1234, AND 0xFF0F gives 0x1204 and OR 0x00A0 gives 0x12A4, the store
  // expected below.
  const uint8_t and_mask[2] = {0x0F, 0xFF};
  const uint8_t or_data[2] = {0xA0, 0x00};
  PcieAddress record = Record(0x40, WIDTH_UINT16, 4);  // Count does not matter to a modify
  // The block column's modify is expected to match: one read and one write of a single element,
  // though count is 4.
  for (AddressType column : {ADDR_PCIE, ADDR_PCIE_BLOCK}) {
    SCOPED_TRACE(column);
    // This restores the two bytes the previous pass changed, so both passes start from 0x1234.
    SetRegisters(scratch_, 0x40, {0x34, 0x12});
    ClearRecords();
    EXPECT_EQ(RegisterAccessTable.Modify[column](&record, and_mask, or_data), EFI_SUCCESS);
    EXPECT_EQ(RegisterAccesses(),
              (Accesses{Load(Reg(0x40), 16, 0x1234), Store(Reg(0x40), 16, 0x12A4)}));
  }

  ClearRecords();
  record = Record(0x40, WIDTH_UINT32);
  // A null mask and null data keep every bit, so the value read is written back unchanged; it
  // still carries 0x12A4 from the passes above.
  EXPECT_EQ(RegisterAccessTable.Modify[ADDR_PCIE](&record, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(RegisterAccesses(),
            (Accesses{Load(Reg(0x40), 32, 0x777712A4), Store(Reg(0x40), 32, 0x777712A4)}));
}

TEST_F(AccessOpsTest, ModifyOfEveryWidthCodeFromThreeUpMergesEightBytes) {
  // Low dword 0x04030201 gets 0x80 ORed into byte 3, giving 0x84030201. High bytes 05 06 07 88 AND
  // FF 00 FF 0F give 05 00 07 08, and OR 5A in byte 1 gives 0x08075A05.
  const uint8_t and_mask[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x0F};
  const uint8_t or_data[8] = {0x00, 0x00, 0x00, 0x80, 0x00, 0x5A, 0x00, 0x00};
  // Code 4 is the lowest that has no element size of its own to merge.
  for (uint32_t width = 3; width <= 15; ++width) {
    SCOPED_TRACE(width);
    SetRegisters(scratch_, 0x40, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88});
    ClearRecords();
    PcieAddress record = Record(0x40, width);
    EXPECT_EQ(RegisterAccessTable.Modify[ADDR_PCIE](&record, and_mask, or_data), EFI_SUCCESS);
    // Both loads come before both stores: the eight bytes are read whole, merged, then written
    // lower dword first.
    EXPECT_EQ(RegisterAccesses(),
              (Accesses{Load(Reg(0x40), 32, 0x04030201), Load(Reg(0x44), 32, 0x88070605),
                        Store(Reg(0x40), 32, 0x84030201), Store(Reg(0x44), 32, 0x08075A05)}));
  }
}

struct MergeCase {
  const char* name;
  bool and_mask;
  bool or_data;
  uint8_t count;
  uint64_t expected;
};

// In memory the value's bytes are 11 22 33 44 55 66 77 88. For three bytes, AND F0 0F 00 gives 10
// 02 00, and OR 01 10 02 gives 11 12 02, so the result is 0x8877665544021211. A null mask keeps
// every bit, null data sets none, and bytes past count stay as they were.
TEST(MergeAndOr, MergesCountBytesAndLeavesTheRest) {
  const uint8_t and_mask[8] = {0xF0, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const uint8_t or_data[8] = {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40};
  const MergeCase cases[] = {
      {"count 0", true, true, 0, 0x8877665544332211},
      {"three bytes", true, true, 3, 0x8877665544021211},
      {"null mask keeps every bit", false, true, 2, 0x8877665544333211},
      {"null data sets none", true, false, 2, 0x8877665544330210},
      {"both null", false, false, 8, 0x8877665544332211},
      {"eight bytes", true, true, 8, 0x4004300320021211},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t value = 0x8877665544332211;  // little-endian host, as the board
    MergeAndOr(reinterpret_cast<uint8_t*>(&value), c.and_mask ? and_mask : nullptr,
               c.or_data ? or_data : nullptr, c.count);
    EXPECT_EQ(value, c.expected);
  }
}

// --- segment sources ---

TEST_F(AccessOpsTest, RecordsWithoutHostReachTheirRegistersThroughEachSource) {
  SetRegisters(scratch_, 0x40, {0x0D, 0xF0, 0xFE, 0xCA});
  uint32_t value = 0;

  // Built-in table: every base is 0, so the token's window serves.
  PcieAddress record = {Cfg(1, 2, 3, 0x40), 0, 0, WIDTH_UINT32 << 8, 0};
  EXPECT_EQ(RegisterAccessTable.Read[ADDR_PCIE](&record, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0xCAFEF00Du);

  // Provided table: entry 1 leads to segment 1's window. A modify resolves twice.
  SetProvidedTableLength(16 + 16 * 2);
  SetProvidedEntry(1, kTopWindow, 0, 1);
  SetRegisters(top_, 0x40, {0x11, 0x22, 0x33, 0x44});
  ClearRecords();
  record = {Cfg(255, 31, 7, 0x40), 1, 0, WIDTH_UINT32 << 8, 0};
  const uint32_t or_data = 0x80000000;
  // With a null mask and data 0x80000000, 0x44332211 becomes 0xC4332211.
  EXPECT_EQ(RegisterAccessTable.Modify[ADDR_PCIE](&record, nullptr, &or_data), EFI_SUCCESS);
  EXPECT_EQ(RegisterAccesses(),
            (Accesses{Load(TopReg(0x40), 32, 0x44332211), Store(TopReg(0x40), 32, 0xC4332211)}));
  // Both resolutions read the table pointer through GetPtr; Get64 is not read while the provided
  // table serves.
  EXPECT_EQ(GetPtrReads(), 2u);
  EXPECT_EQ(Get64Reads(), 0u);
}

}  // namespace
