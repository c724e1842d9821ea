// SPDX-License-Identifier: Apache-2.0
// The simulated board answers as the hardware does: these tests pin the behaviours that the
// module's tests rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/platform.h"
#include "sim/board.h"

namespace {

using sim::In;
using sim::Out;

TEST(ConfigMechanism, AddressPortHoldsTheWordAndDataPortReachesTheSelectedFunction) {
  sim::Board board;
  sim::BoardScope scope(board);
  board.SetLpcIoEnable(0x1234);

  IoWrite32(0xCF8, 0x8000F880);
  EXPECT_EQ(IoRead32(0xCF8), 0x8000F880u);
  EXPECT_EQ(IoRead16(0xCFE), 0x1234);  // bytes 2-3 of the double word at 0x80
  EXPECT_EQ(IoRead8(0xCFF), 0x12);
  IoWrite16(0xCFC, 0xBEEF);
  EXPECT_EQ(board.LpcIoDecode(), 0xBEEF);

  IoWrite32(0xCF8, 0x8000F800);
  EXPECT_EQ(IoRead32(0xCFC), 0x29188086u);
  IoWrite32(0xCFC, 0);  // identity is read-only
  EXPECT_EQ(IoRead32(0xCFC), 0x29188086u);
}

TEST(ConfigMechanism, DisabledWordAndAbsentFunctionsReadAllOnesAndDropWrites) {
  sim::Board board;
  sim::BoardScope scope(board);

  IoWrite32(0xCF8, 0x0000F880);  // bit 31 clear
  EXPECT_EQ(IoRead16(0xCFC), 0xFFFF);
  IoWrite16(0xCFC, 0x5555);
  EXPECT_EQ(board.LpcIoDecode(), 0);

  IoWrite32(0xCF8, 0x80011344);  // bus 1, device 2, function 3: nothing there
  EXPECT_EQ(IoRead32(0xCFC), 0xFFFFFFFFu);
}

TEST(ConfigMechanism, OnlyTheBridgeDecodeRegistersTakeWrites) {
  sim::Board board;
  sim::BoardScope scope(board);
  IoWrite32(0xCF8, 0x8000F87C);
  IoWrite32(0xCFC, 0xFFFFFFFF);
  IoWrite32(0xCF8, 0x8000F894);
  IoWrite32(0xCFC, 0xFFFFFFFF);
  EXPECT_EQ(board.Lpc().Read(0x7C, 32), 0u);
  EXPECT_EQ(board.Lpc().Read(0x94, 32), 0u);
  for (int i = 0; i < 4; ++i) {
    board.SetLpcGenRange(i, 0xA5A5A5A5);
    EXPECT_EQ(board.LpcGenRange(i), 0xA5A5A5A5u);
  }
}

// q35 under QEMU answered a 16-bit write of 0x005A at the LPC bridge's 0x3C with a read of
// 0x005A: the interrupt line is read/write in every function's header, the pin above it is not.
TEST(ConfigMechanism, InterruptLineTakesWritesAndThePinDoesNot) {
  sim::Board board;
  sim::BoardScope scope(board);
  for (uint32_t function : {0x8000F83Cu, 0x8000003Cu}) {  // 00:1f.0, 00:00.0
    IoWrite32(0xCF8, function);
    IoWrite16(0xCFC, 0xFFFF);
    EXPECT_EQ(IoRead16(0xCFC), 0x00FF) << std::hex << function;
    IoWrite16(0xCFC, 0x005A);
    EXPECT_EQ(IoRead32(0xCFC), 0x0000005Au) << std::hex << function;
  }
}

TEST(Trace, RecordsPortsMemoryAndInterruptsInOrder) {
  sim::Board board;
  sim::BoardScope scope(board);
  board.AddRam(0x1000, 0x100);
  board.interrupts_enabled = true;

  DisableInterrupts();
  IoWrite8(0x80, 0x12);
  MmioWrite16(0x1010, 0xABCD);
  EXPECT_EQ(MmioRead8(0x1011), 0xAB);
  EXPECT_EQ(ReadFlags() & FLAGS_INTERRUPT_ENABLE, 0u);
  EnableInterrupts();

  EXPECT_EQ(board.trace, (std::vector<sim::Access>{sim::IrqDisable(), Out(0x80, 8, 0x12),
                                                   sim::Store(0x1010, 16, 0xABCD),
                                                   sim::Load(0x1011, 8, 0xAB), sim::IrqEnable()}));
  EXPECT_EQ(sim::FormatAccess(Out(0xCF8, 32, 0x8000F880)), "out   0xcf8  32  0x8000f880");
}

TEST(Mirrors, KeepTheLastValueAndWidthOfEachStore) {
  sim::Board board;
  sim::BoardScope scope(board);
  MmioWrite16(sim::kIoEnableMirror, 0x1000);
  MmioWrite16(sim::kIoEnableMirror, 0x1400);
  MmioWrite32(sim::kGenRangeMirror + 8, 0xA01);

  EXPECT_EQ(board.io_enable_mirror.value, 0x1400u);
  EXPECT_EQ(board.io_enable_mirror.width, 16);
  EXPECT_EQ(board.io_enable_mirror.stores, 2);
  EXPECT_EQ(board.gen_range_mirror[2].value, 0xA01u);
  EXPECT_EQ(board.gen_range_mirror[2].width, 32);
  EXPECT_FALSE(board.io_decode_mirror.value.has_value());
  EXPECT_FALSE(board.gen_range_mirror[0].value.has_value());
}

TEST(SuperIo, EntersConfigurationModeOnTwoKeysInARowAndLeavesOnTheExitKey) {
  sim::Board board;
  sim::BoardScope scope(board);
  EXPECT_EQ(IoRead8(0x2F), 0xFF);
  IoWrite8(0x2E, 0x87);
  IoWrite8(0x2F, 0x00);  // breaks the sequence
  IoWrite8(0x2E, 0x87);
  EXPECT_FALSE(board.superio.config_mode);
  IoWrite8(0x2E, 0x87);
  EXPECT_TRUE(board.superio.config_mode);

  IoWrite8(0x2E, 0x24);
  IoWrite8(0x2F, 0x5A);
  IoWrite8(0x2E, 0x07);
  IoWrite8(0x2F, 0x05);
  IoWrite8(0x2E, 0x60);
  IoWrite8(0x2F, 0x01);
  IoWrite8(0x2E, 0x24);
  EXPECT_EQ(IoRead8(0x2F), 0x5A);
  EXPECT_EQ(board.superio.LdnRegister(5, 0x60), 0x01);
  EXPECT_EQ(board.superio.LdnRegister(4, 0x60), 0x00);

  IoWrite8(0x2E, 0xAA);
  EXPECT_FALSE(board.superio.config_mode);
  EXPECT_EQ(IoRead8(0x2F), 0xFF);
}

// The chip listens for its entry keys on the index port only: keys on the data port neither
// enter configuration mode nor count towards the two in a row.
TEST(SuperIo, EntryKeysOnTheDataPortDoNotEnterConfigurationMode) {
  sim::Board board;
  sim::BoardScope scope(board);
  IoWrite8(0x2F, 0x87);
  IoWrite8(0x2F, 0x87);
  EXPECT_FALSE(board.superio.config_mode);
  IoWrite8(0x2E, 0x87);
  IoWrite8(0x2F, 0x87);
  EXPECT_FALSE(board.superio.config_mode);
  IoWrite8(0x2F, 0x87);
  IoWrite8(0x2E, 0x87);
  EXPECT_FALSE(board.superio.config_mode);
  IoWrite8(0x2E, 0x87);
  EXPECT_TRUE(board.superio.config_mode);
}

TEST(ConfigWindow, ReachesTheSameFunctionsAsThePorts) {
  sim::Board board;
  sim::BoardScope scope(board);
  board.AddConfigWindow(0xB0000000, 0);
  board.SetLpcIoEnable(0x1400);

  EXPECT_EQ(MmioRead32(0xB00F8000), 0x29188086u);
  EXPECT_EQ(MmioRead16(0xB00F8082), 0x1400);
  MmioWrite32(0xB00F8084, 0xA01);
  EXPECT_EQ(board.LpcGenRange(0), 0xA01u);
  EXPECT_EQ(MmioRead32(0xB0108000), 0xFFFFFFFFu);  // bus 1: absent
}

// A window of two buses spans bus << 20 for buses 0 and 1: its last byte is bus 1's device 31,
// function 7, register 0xfff; the byte after it is no configuration space, even where a
// function sits on bus 2.
TEST(ConfigWindow, EndsAtItsLastByte) {
  sim::Board board;
  sim::BoardScope scope(board);
  board.AddConfigWindow(0xB0000000, 0, 2);
  board.AddScratchFunction(0, 1, 31, 7);
  board.AddScratchFunction(0, 2, 0, 0);
  MmioWrite8(0xB01FFFFF, 0x5A);
  EXPECT_EQ(MmioRead8(0xB01FFFFF), 0x5A);
  EXPECT_EQ(board.unmapped_stores, 0);
  EXPECT_EQ(board.unmapped_loads, 0);
  EXPECT_EQ(MmioRead16(0xB0200000), 0xFFFF);
  MmioWrite32(0xB0200040, 0x12345678);
  EXPECT_EQ(board.unmapped_loads, 1);
  EXPECT_EQ(board.unmapped_stores, 1);
  // Bus 2's function, read through the ports, took no write.
  IoWrite32(0xCF8, 0x80000000 | 2 << 16 | 0x40);
  EXPECT_EQ(IoRead32(0xCFC), 0u);
}

TEST(Fatal, RecordsMessageAndArgumentsAndComesBack) {
  sim::Board board;
  sim::BoardScope scope(board);
  int seen = 0;
  board.on_fatal = [&](const sim::FatalRecord&) { ++seen; };
  FatalStop(0x10000000, "\nInvalid CHA Box Instance Number %d. \n", 28u);
  FatalStop(0x10000000, "\nInvalid Cpu type.\n");

  ASSERT_EQ(board.fatal_stops.size(), 2u);
  EXPECT_EQ(board.fatal_stops[0].host, 0x10000000u);
  EXPECT_EQ(board.fatal_stops[0].args, std::vector<uint32_t>{28});
  EXPECT_EQ(board.fatal_stops[0].Message(), "Invalid CHA Box Instance Number 28.");
  EXPECT_EQ(board.fatal_stops[1].Message(), "Invalid Cpu type.");
  EXPECT_EQ(seen, 2);
}

// A message: conversions filled in as signed 32-bit numbers in order, "%%" a percent sign, a
// lone "%" at the end kept, the blanks and line ends around it trimmed.
TEST(Fatal, MessageFillsInAndTrims) {
  struct Case {
    const char* format;
    std::vector<uint32_t> args;
    const char* message;
  } cases[] = {
      {"\nInvalid Socket Id %d, Box %d. \n", {3, 0xFFFFFFFF}, "Invalid Socket Id 3, Box -1."},
      {" %d%% used ", {99}, "99% used"},
      {"  at 100%", {}, "at 100%"},
      {"%d then %d", {7}, "7 then"},
      {" \n \n", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((sim::FatalRecord{0, c.format, c.args}.Message()), c.message) << c.format;
  }
}

TEST(Pei, LocatePpiAnswersThePcdGuidThroughTheServicesPointer) {
  sim::Board board;
  sim::BoardScope scope(board);
  board.AddRam(0x00100000, 0x2000);
  board.InstallPei(0x00101000, 0x1'E000'0000ull, 0x00100800);

  IdtrImage idtr;
  ReadIdtr(&idtr);
  uint32_t base = idtr.BaseLow | static_cast<uint32_t>(idtr.BaseHigh) << 16;
  ASSERT_EQ(base, 0x00101000u);
  uint32_t services = board.Peek32(base - 4);

  EfiGuid guid;
  std::copy(sim::kPcdPpiGuid.begin(), sim::kPcdPpiGuid.end(), guid.Bytes);
  uint32_t ppi = 0;
  EXPECT_EQ(PeiLocatePpi(services, &guid, 0, nullptr, &ppi), EFI_SUCCESS);
  EXPECT_EQ(PcdPpiGet64(ppi, 9), 0x1'E000'0000ull);
  EXPECT_EQ(PcdPpiGetPtr(ppi, 10), 0x00100800u);
  EXPECT_TRUE(board.pei.errors.empty());

  guid.Bytes[0] ^= 1;
  EXPECT_EQ(PeiLocatePpi(services, &guid, 0, nullptr, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ(board.pei.locate_calls.size(), 2u);
  EXPECT_EQ(board.pei.get64_tokens, std::vector<uint32_t>{9});
}

}  // namespace
