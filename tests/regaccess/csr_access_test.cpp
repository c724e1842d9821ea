// SPDX-License-Identifier: Apache-2.0
// CSR reads, writes and modifies end to end: translation through the topology and the cache,
// then accesses of the exact width reaching a modelled function's registers through the
// memory-mapped configuration window.
#include <gtest/gtest.h>

#include <cstring>

#include "support/register_board.h"
#include "regaccess/access_table.h"
#include "regaccess/box_lookup.h"
#include "regaccess/records.h"

namespace {

using namespace regtest;
using sim::Load;
using sim::Store;
using Accesses = std::vector<sim::Access>;

// Fixture that models PCU functional block 3 (device 30, function 3) on two buses: 0x11 for socket
// 0 and 0x31 for socket 2.
class CsrAccessTest : public CsrBoardTest {
 protected:
  // PCU functional block 3 of sockets 0 and 2: device 30, function 3 on stack 1's bus. Socket
  // 2's base is the token's, which is socket 0's window.
  CsrAccessTest()
      : pcu0_(board_.AddScratchFunction(0, 0x11, 30, 3)),
        pcu2_(board_.AddScratchFunction(0, 0x31, 30, 3)) {}

  // Expected window address of a socket-0 PCU register: socket 0's base plus the configuration
  // offset of bus 0x11, device 30, function 3. For example, Pcu0(0x84) is kSocket0Base + Cfg(0x11,
  // 30, 3, 0x84).
  static uint32_t Pcu0(uint32_t reg) { return kSocket0Base + Cfg(0x11, 30, 3, reg); }

  // References into the board's own function models; the tests seed and inspect their config bytes
  // through them.
  sim::PciFunction& pcu0_;
  sim::PciFunction& pcu2_;
};

TEST_F(CsrAccessTest, ReadAndWriteReachTheRegisterAtTheWidthOfTheSize) {
  const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  std::memcpy(&pcu0_.config[0x80], bytes, 8);
  struct Case {
    uint32_t size;
    Accesses read;
  };
  const Case cases[] = {
      {0, {Load(Pcu0(0x80), 8, 0x01)}},
      {1, {Load(Pcu0(0x80), 16, 0x0201)}},
      {2, {Load(Pcu0(0x80), 32, 0x04030201)}},
      {3, {Load(Pcu0(0x80), 32, 0x04030201), Load(Pcu0(0x84), 32, 0x08070605)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ClearRecords();
    uint8_t buffer[8];
    std::memset(buffer, 0xA5, sizeof buffer);
    // The attribute starts with every width bit set, so the check after the read shows that the
    // width is rewritten from the offset's size field.
    CsrAddress record = {Csr(BOX_PCU, 3, c.size, 0x080), 0, 0, 0, 0x00000F00, kHost};
    EXPECT_EQ(RegisterAccessTable.Read[ADDR_CSR](&record, buffer), EFI_SUCCESS);
    EXPECT_EQ(WindowAccesses(), c.read);
    // Size n moves 1 << n bytes: size 0 moves 1 byte, and size 3 moves 8 bytes as two 32-bit
    // loads, lower address first.
    size_t moved = size_t{1} << c.size;
    EXPECT_EQ(std::memcmp(buffer, bytes, moved), 0);
    // Buffer bytes past the element's width must keep their 0xA5 fill.
    for (size_t i = moved; i < 8; ++i) {
      EXPECT_EQ(buffer[i], 0xA5);
    }
    EXPECT_EQ(AttributeWidth(record.Attribute), c.size);
  }

  ClearRecords();
  const uint16_t value = 0xBEEF;
  // Socket 2 has no host-block base, so the store lands in the window at kPcieBaseLow, and the
  // base is fetched by one 64-bit read.
  CsrAddress record = {Csr(BOX_PCU, 3, 1, 0x0A2), 0, 2, 0, 0, kHost};
  EXPECT_EQ(RegisterAccessTable.Write[ADDR_CSR](&record, const_cast<uint16_t*>(&value)),
            EFI_SUCCESS);
  EXPECT_EQ(WindowAccesses(),
            (Accesses{Store(kPcieBaseLow + Cfg(0x31, 30, 3, 0x0A2), 16, 0xBEEF)}));
  EXPECT_EQ(pcu2_.Read(0xA2, 16), 0xBEEFu);
  EXPECT_EQ(Get64Reads(), 1u);  // socket 2's base is the token's
}

TEST_F(CsrAccessTest, ModifyTranslatesOnceAndMergesEightBytesForSizeThree) {
  const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  std::memcpy(&pcu0_.config[0x90], bytes, 8);
  // The AND mask clears byte 4 and the OR data sets the high nibble of byte 7. The second word
  // 0x08070605 therefore becomes 0xF8070600, and the first word is written back unchanged.
  const uint8_t and_mask[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF};
  const uint8_t or_data[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0};
  CsrAddress record = {Csr(BOX_PCU, 3, 3, 0x090), 0, 0, 0, 0x00000100, kHost};
  EXPECT_EQ(RegisterAccessTable.Modify[ADDR_CSR](&record, and_mask, or_data), EFI_SUCCESS);
  EXPECT_EQ(WindowAccesses(),
            (Accesses{Load(Pcu0(0x90), 32, 0x04030201), Load(Pcu0(0x94), 32, 0x08070605),
                      Store(Pcu0(0x90), 32, 0x04030201), Store(Pcu0(0x94), 32, 0xF8070600)}));
  EXPECT_EQ(AttributeWidth(record.Attribute), 3u);
  // The address is translated once for both the load pass and the store pass, so only one
  // three-word cache fill is stored.
  EXPECT_EQ(HostStores(), 3u);  // one cache fill: one translation with the cache off
}

TEST_F(CsrAccessTest, CachedPageServesFurtherAccessesWithOnlyTheCacheWordsRead) {
  // With the cache on, the write's translation fills it, and the later read of the same page is a
  // hit.
  host_.SetCacheEnable(1);
  uint32_t value = 0x11223344;
  CsrAddress write = {Csr(BOX_PCU, 3, 2, 0x0C0), 0, 0, 0, 0, kHost};
  EXPECT_EQ(RegisterAccessTable.Write[ADDR_CSR](&write, &value), EFI_SUCCESS);

  ClearRecords();
  CsrAddress read = {Csr(BOX_PCU, 3, 2, 0x0C0), 0, 0, 0, 0, kHost};
  uint32_t back = 0;
  EXPECT_EQ(RegisterAccessTable.Read[ADDR_CSR](&read, &back), EFI_SUCCESS);
  EXPECT_EQ(back, 0x11223344u);
  uint32_t page = Pcu0(0) & 0xFFFFF000;
  // A hit reads only the enable byte and the three cache words before the single register load. No
  // lookup and no store appear in the trace.
  EXPECT_EQ(board_.trace, (Accesses{Load(kHost + 0x48418, 8, 1),
                                    Load(kHost + 0x4840C, 32, write.CsrOffset & 0xFFFFF000),
                                    Load(kHost + 0x48410, 32, 0), Load(kHost + 0x48414, 32, page),
                                    Load(Pcu0(0xC0), 32, 0x11223344)}));
}

TEST_F(CsrAccessTest, RecordWithoutHostIsRefusedWithNoAccessAtAll) {
  uint8_t buffer[8] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
  const uint8_t or_data[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The host field is 0, so every operation must be refused.
  CsrAddress record = {Csr(BOX_PCU, 3, 1, 0x080), 0, 0, 0, 0, 0};
  EXPECT_EQ(RegisterAccessTable.Read[ADDR_CSR](&record, buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(RegisterAccessTable.Write[ADDR_CSR](&record, buffer), EFI_INVALID_PARAMETER);
  // A null AND mask is passed because the refusal must come before either mask is used.
  EXPECT_EQ(RegisterAccessTable.Modify[ADDR_CSR](&record, nullptr, or_data), EFI_INVALID_PARAMETER);
  // The refused record still has its width bits rewritten from the offset's size field.
  EXPECT_EQ(AttributeWidth(record.Attribute), 1u);
  EXPECT_TRUE(board_.trace.empty());
  EXPECT_TRUE(board_.pei.locate_calls.empty());
  EXPECT_TRUE(board_.fatal_stops.empty());
  EXPECT_EQ(buffer[0], 0xA5);
}

}  // namespace
