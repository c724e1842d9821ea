// SPDX-License-Identifier: Apache-2.0
// Trace meanings: what the hardware makes of each access, from the configuration address in
// 0xCF8 and the Super I/O's index and logical device the earlier accesses selected.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/trace.h"
#include "support/tool_run.h"
#include "tools/commands/boot_command.h"
#include "tools/report/trace_meaning.h"

namespace {

using sim::In;
using sim::IrqDisable;
using sim::IrqEnable;
using sim::Out;
using sim::Store;

// A configuration address in 0xCF8 is read as enable bit 31, bus in bits 23-16, device in bits
// 15-11, function in bits 10-8 and dword register in bits 7-0; for example, 0x8000F880 gives bus
// 0, device 31, function 0 and register 0x80, which is 00:1f.0 reg 0x80.
TEST(TraceMeaning, ConfigurationCyclesNameRegisterAndByteLane) {
  std::vector<sim::Access> trace = {
      IrqDisable(),
      In(0xCF8, 32, 0x80FEDC00),
      Out(0xCF8, 32, 0x8000F880),  // bus 0, device 31, function 0, dword 0x80
      In(0xCFE, 16, 0x1400),       // its upper half: register 0x82
      Out(0xCF8, 32, 0x80FEDC00),
      IrqEnable(),
      Store(0xFDEF2774, 16, 0x1400),
      Out(0xCF8, 32, 0x8000F88C),
      Out(0xCFC, 32, 0x00000A01),  // register 0x8c: generic range 2
      Out(0xCF8, 32, 0x80011344),  // bus 1, device 2, function 3, register 0x44
      In(0xCFD, 8, 0),
      Store(0xFDEF2738, 32, 0x00000A01),
      Out(0xCF8, 32, 0x0000F880),  // enable bit clear
      In(0xCFC, 32, 0xFFFFFFFF),
      IrqDisable(),
  };
  // An access to data port 0xCFC+n adds n to the selected dword register. So the 16-bit read at
  // 0xCFE becomes reg 0x82 on bytes 2-3, and the byte read at 0xCFD becomes reg 0x45. Writing back
  // the value read from 0xCF8 is reported as a restore rather than a select.
  std::vector<std::string> expected = {
      "interrupts off",
      "save configuration address 0x80fedc00",
      "select 00:1f.0 reg 0x80 LPC_IO_DECODE",
      "read 00:1f.0 reg 0x82 LPC_IO_ENABLE, data port bytes 2-3",
      "restore configuration address 0x80fedc00",
      "interrupts restored (on)",
      "store LPC_IO_ENABLE_MIRROR",
      "select 00:1f.0 reg 0x8c LPC_GEN_RANGE2",
      "write 00:1f.0 reg 0x8c LPC_GEN_RANGE2, data port bytes 0-3",
      "select 01:02.3 reg 0x44",
      "read 01:02.3 reg 0x45, data port byte 1",
      "store LPC_GEN_RANGE2_MIRROR",
      "configuration address 0x0000f880, no configuration cycle",
      "read data port bytes 0-3, no configuration cycle selected",
      "interrupts off",
  };
  // Memory stores are named by the mirror they reach, and their value is left out. Once bit 31 is
  // clear, the data port access names no configuration cycle.
  EXPECT_EQ(earlyio::ExplainTrace(trace), expected);
}

// The index port is 0x2E and the data port is 0x2F. Accesses count as register accesses only
// between two 0x87 keys and the 0xAA exit. The logical device written through index 0x07 is then
// shown with later device-level indexes such as 0x61, but not with chip registers such as 0x24.
TEST(TraceMeaning, SuperIoIndexAndDataFollowTheSelectedRegisterAndDevice) {
  std::vector<sim::Access> trace = {
      Out(0x2E, 8, 0x07),  // before the keys: not a register write
      Out(0x2E, 8, 0x87), Out(0x2E, 8, 0x87), Out(0x2E, 8, 0x07), Out(0x2F, 8, 0x05),
      Out(0x2E, 8, 0x61), Out(0x2F, 8, 0x60), Out(0x2E, 8, 0x24), In(0x2F, 8, 0xFF),
      Out(0x2E, 8, 0xAA), Out(0x2F, 8, 0x01),
  };
  std::vector<std::string> expected = {
      "Super I/O port outside configuration mode",
      "Super I/O entry key, first",
      "Super I/O entry key, second: configuration mode",
      "Super I/O select index 0x07 (logical device select)",
      "index 0x07 (logical device select) <- 0x05",
      "Super I/O select logical device 5 index 0x61 (I/O base 0, low byte)",
      "logical device 5 index 0x61 (I/O base 0, low byte) <- 0x60",
      "Super I/O select index 0x24 (chip register)",
      "index 0x24 (chip register) -> 0xff",
      "Super I/O exit key: configuration mode left",
      "Super I/O port outside configuration mode",
  };
  // The data port write after 0xAA shows that leaving configuration mode again turns writes into
  // plain port accesses.
  EXPECT_EQ(earlyio::ExplainTrace(trace), expected);
}

TEST(TraceMeaning, BootTraceKeepsRawColumnsFirst) {
  // The boot is run in process with tracing on, so the real entry's accesses pass through the same
  // explainer.
  test::ProgramRun r = test::RunInProcess(earlyio::RunBoot, earlyio::BootOptions{.trace = true});
  ASSERT_EQ(r.status, 0);
  // The raw op, port, width and value columns come first, then the number column, and the meaning
  // goes last on the same line.
  std::string line =
      "out   0xcfe  16  0x1400           49  "
      "write 00:1f.0 reg 0x82 LPC_IO_ENABLE, data port bytes 2-3\n";
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  // Events without a width, such as the interrupt disable, leave their width and value columns
  // blank.
  EXPECT_NE(r.out.find("irq_disable                        1  interrupts off\n"),
            std::string::npos);
}

}  // namespace
