// SPDX-License-Identifier: Apache-2.0
// Batch input is read in blocks: lines that cross a block's end, a line exactly as long as the
// limit, CRLF endings and a last line without a newline all come out whole, with the parser's
// padding readable after each; a longer line comes out as its length alone, and memory does
// not grow with it; a read error ends the lines.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <sstream>
#include <streambuf>
#include <vector>

#include "tools/input/batch_lines.h"

namespace {

using earlyio::BatchLines;
using earlyio::BatchSource;

TEST(BatchLines, LinesAcrossBlocksUpToTheLimit) {
  const std::string longest(32, 'x');
  std::istringstream in("a\r\nbbbbbbbbbbbbbb\n\ncccccccccc\n" + longest + "\nlast\r");
  BatchSource source(in);
  BatchLines lines(source, 32);
  std::vector<std::string> got;
  std::string_view line;
  while (lines.Next(&line) == BatchLines::kLine) {
    EXPECT_GE(lines.Capacity(line), line.size() + BatchLines::Padding());
    got.emplace_back(line);
  }
  EXPECT_EQ(got,
            (std::vector<std::string>{"a", "bbbbbbbbbbbbbb", "", "cccccccccc", longest, "last"}));
  EXPECT_EQ(lines.number(), 6u);
}

TEST(BatchLines, EmptyInputHasNoLines) {
  std::istringstream in("");
  BatchSource source(in);
  BatchLines lines(source, 16);
  std::string_view line;
  EXPECT_EQ(lines.Next(&line), BatchLines::kEnd);
}

TEST(BatchLines, LineBeyondTheLimitGivesItsLengthAndTheNextLineFollows) {
  for (const std::string& tail : {std::string("\nok\n"), std::string("\r\nok"), std::string()}) {
    std::istringstream in("first\n" + std::string(100, 'x') + tail);
    BatchSource source(in);
    BatchLines lines(source, 16);
    std::string_view line;
    ASSERT_EQ(lines.Next(&line), BatchLines::kLine);
    ASSERT_EQ(lines.Next(&line), BatchLines::kTooLong);
    EXPECT_EQ(lines.number(), 2u);
    EXPECT_EQ(lines.too_long(), tail.empty() ? 100u : tail[0] == '\r' ? 101u : 100u);
    if (!tail.empty()) {
      ASSERT_EQ(lines.Next(&line), BatchLines::kLine);
      EXPECT_EQ(line, "ok");
    }
    EXPECT_EQ(lines.Next(&line), BatchLines::kEnd);
  }
}

// `size` bytes of 'x' made up as they are read, then "\n{}\n".
class LongLine : public std::streambuf {
 public:
  explicit LongLine(size_t size) : left_(size) {}

 protected:
  int_type underflow() override {
    if (left_ == 0 && done_) {
      return traits_type::eof();
    }
    if (left_ == 0) {
      std::memcpy(block_, "\n{}\n", 4);
      setg(block_, block_, block_ + 4);
      done_ = true;
      return traits_type::to_int_type(block_[0]);
    }
    size_t n = std::min(left_, sizeof block_);
    std::memset(block_, 'x', n);
    left_ -= n;
    setg(block_, block_, block_ + n);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  char block_[1 << 16];
  size_t left_;
  bool done_ = false;
};

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(BatchLines, MemoryStaysFlatOverAFiftyMegabyteLine) {
  LongLine text(50u << 20);
  std::istream in(&text);
  BatchSource source(in);
  BatchLines lines(source);
  long before = PeakKilobytes();
  std::string_view line;
  ASSERT_EQ(lines.Next(&line), BatchLines::kTooLong);
  EXPECT_EQ(lines.too_long(), 50u << 20);
  ASSERT_EQ(lines.Next(&line), BatchLines::kLine);
  EXPECT_EQ(line, "{}");
  EXPECT_LT(PeakKilobytes() - before, 8 * 1024);
}

// Gives some bytes, then fails as a disk would.
class FailingRead : public std::streambuf {
 protected:
  int_type underflow() override {
    if (calls_++ == 0) {
      setg(text_, text_, text_ + sizeof text_ - 1);
      return 'o';
    }
    throw std::ios_base::failure("read");
  }

 private:
  char text_[21] = "one\ntwotwotwotwotwo";
  int calls_ = 0;
};

TEST(BatchLines, ReadErrorEndsTheLines) {
  FailingRead text;
  std::istream in(&text);
  BatchSource source(in);
  BatchLines lines(source, 16);
  std::string_view line;
  ASSERT_EQ(lines.Next(&line), BatchLines::kLine);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(lines.Next(&line), BatchLines::kReadError);
  EXPECT_NE(source.error(), 0);
}

}  // namespace
