// Batch input is read in blocks: lines that cross a block's end, lines longer than a block,
// CRLF endings and a last line without a newline all come out whole, with the parser's padding
// readable after each.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tools/batch_lines.h"

namespace {

TEST(BatchLines, LinesAcrossAndBeyondBlocks) {
  const std::string long_line(100, 'x');
  std::istringstream in("a\r\nbbbbbbbbbbbbbb\n\ncccccccccc\n" + long_line + "\nlast");
  earlyio::BatchLines lines(in, 16);
  std::vector<std::string> got;
  std::string_view line;
  while (lines.Next(&line)) {
    EXPECT_GE(lines.Capacity(line), line.size() + earlyio::BatchLines::Padding());
    got.emplace_back(line);
  }
  EXPECT_EQ(got,
            (std::vector<std::string>{"a", "bbbbbbbbbbbbbb", "", "cccccccccc", long_line, "last"}));
  EXPECT_EQ(lines.number(), 6u);
}

TEST(BatchLines, EmptyInputHasNoLines) {
  std::istringstream in("");
  earlyio::BatchLines lines(in, 16);
  std::string_view line;
  EXPECT_FALSE(lines.Next(&line));
}

}  // namespace
