// SPDX-License-Identifier: Apache-2.0
#include "platform/cfg_port.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/cfg_trace.h"
#include "sim/board.h"

namespace {

using cfgtrace::CfgAccess;

// Rows decode addresses this way: register in bits 11:0 (only 7:0 reach the port), function in
// 14:12, device in 19:15 and bus in 27:20. So 0x113044 is bus 1, device 2, function 3, register
// 0x44.
struct PortCase {
  const char* name;
  uint32_t address;  // CfgAddress
  int width;
  // The rows expect 0x80000000 plus bus, device, function and the register rounded down to 4, so
  // register 0x86 of 0:31.0 gives 0x8000F884.
  uint32_t word;       // what port 0xCF8 is given
  // For 16-bit accesses this is 0xCFC plus bit 1 of the register, so 0x82 gives 0xCFE and 0x81
  // gives 0xCFC; 32-bit rows use 0xCFC.
  uint16_t data_port;  // where the data moves
  uint8_t bus, device, function;
  uint32_t reg;  // the register the access lands on
};

// Bus 1, device 2, function 3 is a scratch function; 0:31.0 is the LPC bridge, whose 0x80-0x93
// take writes.
const PortCase kPortCases[] = {
    {"lpc 0x80 word", 0xF8080, 16, 0x8000F880, 0xCFC, 0, 31, 0, 0x80},
    {"lpc 0x82 upper half", 0xF8082, 16, 0x8000F880, 0xCFE, 0, 31, 0, 0x82},
    {"offset bit 0 ignored", 0xF8081, 16, 0x8000F880, 0xCFC, 0, 31, 0, 0x80},
    {"offset 0x180 reaches 0x80", 0xF8180, 16, 0x8000F880, 0xCFC, 0, 31, 0, 0x80},
    {"bits 31:28 dropped", 0xF00F8080, 32, 0x8000F880, 0xCFC, 0, 31, 0, 0x80},
    {"dword 0x84 from 0x86", 0xF8086, 32, 0x8000F884, 0xCFC, 0, 31, 0, 0x84},
    {"upper half of 0x84", 0xF8086, 16, 0x8000F884, 0xCFE, 0, 31, 0, 0x86},
    {"bus 1 dev 2 fn 3 reg 0x44", 0x113044, 32, 0x80011344, 0xCFC, 1, 2, 3, 0x44},
    {"bus 255 dev 31 fn 7 reg 0xFC", 0xFFFFFFC, 32, 0x80FFFFFC, 0xCFC, 255, 31, 7, 0xFC},
};

// Each row gets a fresh board, so no register contents or trace carry over between rows. The write
// must return its value and land in the register, and a read of the same address must bring that
// value back.
TEST(CfgPort, AddressWordAndDataPort) {
  for (const PortCase& c : kPortCases) {
    SCOPED_TRACE(c.name);
    sim::Board board;
    board.AddScratchFunction(0, 1, 2, 3);
    board.AddScratchFunction(0, 255, 31, 7);
    sim::BoardScope scope(board);
    const uint32_t value = c.width == 16 ? 0xA5C3 : 0x89ABCDEF;

    uint32_t returned = c.width == 16 ? CfgPortWrite16(c.address, static_cast<uint16_t>(value))
                                      : CfgPortWrite32(c.address, value);
    EXPECT_EQ(returned, value);
    EXPECT_EQ(board.trace, CfgAccess(c.word, sim::Out(c.data_port, c.width, value)));
    EXPECT_EQ(board.FindFunction(0, c.bus, c.device, c.function)->Read(c.reg, c.width), value);

    board.trace.clear();
    uint32_t read = c.width == 16 ? CfgPortRead16(c.address) : CfgPortRead32(c.address);
    EXPECT_EQ(read, value);
    EXPECT_EQ(board.trace, CfgAccess(c.word, sim::In(c.data_port, c.width, value)));
  }
}

// Whatever port 0xCF8 held and whatever the interrupt flag was, each primitive leaves both so.
TEST(CfgPort, RestoresAddressPortAndInterruptFlag) {
  struct Primitive {
    const char* name;
    std::function<void()> call;
    sim::Access data;
  };
  // SetLpcIoEnable(0x1234) below sets what the reads see: a 16-bit read at 0x82 gives 0x1234, and
  // the dword at 0x80 holds it in its upper half as 0x12340000.
  const Primitive primitives[] = {
      {"read16", [] { CfgPortRead16(0xF8082); }, sim::In(0xCFE, 16, 0x1234)},
      {"write16", [] { CfgPortWrite16(0xF8082, 0x4321); }, sim::Out(0xCFE, 16, 0x4321)},
      {"read32", [] { CfgPortRead32(0xF8080); }, sim::In(0xCFC, 32, 0x12340000)},
      {"write32", [] { CfgPortWrite32(0xF8080, 0x55AA); }, sim::Out(0xCFC, 32, 0x55AA)},
  };
  for (bool interrupts : {true, false}) {
    for (const Primitive& p : primitives) {
      SCOPED_TRACE(std::string(p.name) + (interrupts ? " interrupts on" : " interrupts off"));
      sim::Board board;
      board.SetLpcIoEnable(0x1234);
      board.interrupts_enabled = interrupts;
      // This differs from every word the primitives send, so a 0xCF8 left unrestored would show.
      board.cf8 = 0x80001A2C;
      sim::BoardScope scope(board);

      p.call();

      EXPECT_EQ(board.trace, CfgAccess(0x8000F880, p.data, 0x80001A2C, interrupts));
      EXPECT_EQ(board.cf8, 0x80001A2Cu);
      EXPECT_EQ(board.interrupts_enabled, interrupts);
    }
  }
}

}  // namespace
