// SPDX-License-Identifier: Apache-2.0
// The public header's record encoder against words written out by hand from the record layout
// (box type 31:24, functional block 23:16, size 14:13, register 11:0; instance, socket and
// Reserved as the second word's bytes 0, 1 and 2-3), and against the CsrAddress structure
// itself.
#include <gtest/gtest.h>

#include <cstring>

#include "earlyio/register_access.h"

namespace {

struct OffsetCase {
  uint8_t box_type;
  uint8_t functional_block;
  uint32_t size_code;
  uint32_t register_offset;
  uint32_t word;
};

TEST(RecordEncoding, CsrOffsetPutsEachFieldInItsBits) {
  const OffsetCase cases[] = {
      {13, 0, 2, 0x000, 0x0D004000},  // the host bridge's id, as the test PEIM reads it
      {0, 1, 2, 0x104, 0x00014104},
      {0xFF, 0xFF, 3, 0xFFF, 0xFFFF6FFF},  // bits 15 and 12 stay clear
      {20, 7, 0, 0x800, 0x14070800},
      {1, 0, 1, 0x001, 0x01002001},
  };
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(MakeCsrOffset(c.box_type, c.functional_block, c.size_code, c.register_offset),
              c.word);
  }
}

TEST(RecordEncoding, FieldsOutOfRangeLoseTheirHighBitsAtRunTime) {
  volatile uint32_t size_code = 5;             // 0b101: code 1
  volatile uint32_t register_offset = 0x1234;  // register 0x234
  EXPECT_EQ(MakeCsrOffset(2, 3, size_code, register_offset), 0x02032234u);
}

TEST(RecordEncoding, CsrLocationIsTheRecordsSecondWord) {
  CsrAddress record{};
  record.BoxInstance = 0x03;
  record.SocketId = 0x01;
  record.Reserved = 0xBEEF;
  uint32_t second_word;
  std::memcpy(&second_word, reinterpret_cast<const uint8_t*>(&record) + 4, 4);
  EXPECT_EQ(MakeCsrLocation(0x03, 0x01, 0xBEEF), 0xBEEF0103u);
  EXPECT_EQ(MakeCsrLocation(0x03, 0x01, 0xBEEF), second_word);
}

// In a constant expression the encoder is usable, and a field out of range would not compile.
static_assert(MakeCsrOffset(BOX_IIO_PCIE_DMI, 0, WIDTH_UINT32, 0) == 0x0D004000);

}  // namespace
