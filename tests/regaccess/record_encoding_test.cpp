// SPDX-License-Identifier: Apache-2.0
// The public header's record encoders, in their C++ and their C form (record_encoding_c.c),
// against words written out by hand from the record layouts: a PCI Express Offset (bus 27:20,
// device 19:15, function 14:12, register 11:0), an Attribute (width code 11:8), CsrOffset
// (box type 31:24, functional block 23:16, size 14:13, register 11:0) and a CSR record's
// second word (instance, socket and Reserved as its bytes 0, 1 and 2-3).
#include <gtest/gtest.h>

#include <cstring>

#include "earlyio/register_access.h"

extern "C" {
uint32_t CPcieOffset(uint8_t bus, uint32_t device, uint32_t function, uint32_t register_offset);
uint32_t CAttribute(uint32_t width_code);
uint32_t CCsrOffset(uint8_t box_type, uint8_t functional_block, uint32_t size_code,
                    uint32_t register_offset);
uint32_t CCsrLocation(uint8_t box_instance, uint8_t socket_id, uint16_t reserved);
}

namespace {

// Run-time arguments, so that the C++ form is not folded where a field out of range would be
// refused.
template <typename T>
T RunTime(T value) {
  volatile T copy = value;
  return copy;
}

struct PcieCase {
  uint8_t bus;
  uint32_t device;
  uint32_t function;
  uint32_t register_offset;
  uint32_t word;
};

// Fields out of range lose their high bits and leave their neighbours 0.
const PcieCase kPcieCases[] = {
    {0x00, 31, 0, 0x000, 0x000F8000},  // the LPC bridge, 00:1f.0
    {0x12, 3, 5, 0x104, 0x0121D104},
    {0xFF, 31, 7, 0xFFF, 0x0FFFFFFF},    // bits 31:28 stay clear
    {0x00, 0x20, 0, 0x000, 0x00000000},  // device 32: not bus 1
    {0x00, 0x3F, 0, 0x000, 0x000F8000},  // device 63: device 31
    {0x00, 0, 8, 0x000, 0x00000000},     // function 8: not device 1
    {0x00, 0, 0, 0x1000, 0x00000000},    // register 0x1000: not function 1
    {0x00, 0, 0, 0xFFFFFFFF, 0x00000FFF},
};

TEST(RecordEncoding, PcieOffsetKeepsEachFieldInItsBits) {
  for (const PcieCase& c : kPcieCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    EXPECT_EQ(EarlyIoMakePcieOffset(c.bus, RunTime(c.device), RunTime(c.function),
                                    RunTime(c.register_offset)),
              c.word);
    EXPECT_EQ(CPcieOffset(c.bus, c.device, c.function, c.register_offset), c.word);
  }
}

TEST(RecordEncoding, AttributeHoldsTheWidthCodeInBits11To8) {
  const struct {
    uint32_t width_code;
    uint32_t word;
  } cases[] = {{0, 0x000}, {2, 0x200}, {11, 0xB00}, {15, 0xF00}, {0x10, 0x000}, {0x1A, 0xA00}};
  for (const auto& c : cases) {
    EXPECT_EQ(EarlyIoMakeAttribute(RunTime(c.width_code)), c.word) << c.width_code;
    EXPECT_EQ(CAttribute(c.width_code), c.word) << c.width_code;
  }
}

struct OffsetCase {
  uint8_t box_type;
  uint8_t functional_block;
  uint32_t size_code;
  uint32_t register_offset;
  uint32_t word;
};

TEST(RecordEncoding, CsrOffsetKeepsEachFieldInItsBits) {
  const OffsetCase cases[] = {
      {13, 0, 2, 0x000, 0x0D004000},  // the host bridge's id, as the test PEIM reads it
      {0, 1, 2, 0x104, 0x00014104},
      {0xFF, 0xFF, 3, 0xFFF, 0xFFFF6FFF},  // bits 15 and 12 stay clear
      {20, 7, 0, 0x800, 0x14070800},
      {1, 0, 1, 0x001, 0x01002001},
      {0, 0, 4, 0x000, 0x00000000},   // size 4: bit 15 stays clear
      {2, 3, 5, 0x1234, 0x02032234},  // size 5 is code 1, register 0x1234 is 0x234
      {0, 0, 0, 0x1000, 0x00000000},  // register 0x1000: bit 12 stays clear
      {0, 0, 0xFFFFFFFF, 0, 0x00006000},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    EXPECT_EQ(EarlyIoMakeCsrOffset(c.box_type, c.functional_block, RunTime(c.size_code),
                                   RunTime(c.register_offset)),
              c.word);
    EXPECT_EQ(CCsrOffset(c.box_type, c.functional_block, c.size_code, c.register_offset), c.word);
  }
}

TEST(RecordEncoding, CsrLocationIsTheRecordsSecondWord) {
  EarlyIoCsrAddress record{};
  record.BoxInstance = 0x03;
  record.SocketId = 0x01;
  record.Reserved = 0xBEEF;
  uint32_t second_word;
  std::memcpy(&second_word, reinterpret_cast<const uint8_t*>(&record) + 4, 4);
  EXPECT_EQ(second_word, 0xBEEF0103u);
  EXPECT_EQ(EarlyIoMakeCsrLocation(0x03, 0x01, 0xBEEF), second_word);
  EXPECT_EQ(CCsrLocation(0x03, 0x01, 0xBEEF), second_word);
}

// In a constant expression the encoders are usable; a field out of range does not compile
// (the header caller check tries it).
static_assert(EarlyIoMakeCsrOffset(EARLYIO_BOX_IIO_PCIE_DMI, 0, EARLYIO_WIDTH_UINT32, 0) ==
              0x0D004000);
static_assert(EarlyIoMakePcieOffset(0, 31, 0, 0) == 0x000F8000);
static_assert(EarlyIoMakeAttribute(EARLYIO_WIDTH_UINT16) == 0x100);

}  // namespace
