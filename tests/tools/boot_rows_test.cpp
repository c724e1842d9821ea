// SPDX-License-Identifier: Apache-2.0
// `earlyio boot`'s bridge table: each row shows its own register's offset in the bridge's
// configuration space (0x80, 0x82, 0x84 + 4 x n) and the value the board file gave it.
#include <gtest/gtest.h>

#include <string>

#include "support/tool_run.h"
#include "tools/commands/boot_command.h"

namespace {

TEST(BootBridgeRows, EachRowShowsItsOwnRegistersValueBefore) {
  std::string board = test::WriteTempFile("boot_rows.json", R"({"lpc": {
    "io_decode": "0x0001", "io_enable": "0x0002",
    "gen_range": ["0x00040101", "0x00080201", "0x000c0301", "0x00100401"]}})");
  test::ProgramRun r =
      test::RunInProcess(earlyio::RunBoot, earlyio::BootOptions{.board_file = board});
  ASSERT_EQ(r.status, 0) << r.err;
  const char* rows[] = {
      "  LPC_IO_DECODE    0x80    0x0001 ",     "  LPC_IO_ENABLE    0x82    0x0002 ",
      "  LPC_GEN_RANGE0   0x84    0x00040101 ", "  LPC_GEN_RANGE1   0x88    0x00080201 ",
      "  LPC_GEN_RANGE2   0x8c    0x000c0301 ", "  LPC_GEN_RANGE3   0x90    0x00100401 ",
  };
  size_t at = 0;
  for (const char* row : rows) {
    size_t found = r.out.find(std::string("\n") + row, at);
    EXPECT_NE(found, std::string::npos) << row << "\n" << r.out;
    if (found != std::string::npos) {
      at = found + 1;
    }
  }
}

}  // namespace
