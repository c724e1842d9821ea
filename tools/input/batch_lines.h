// SPDX-License-Identifier: Apache-2.0
// Reads a batch's JSON lines in large blocks, handing out each line with the readable padding
// after it that the JSON parser needs. Memory stays at one block whatever the input: a line
// longer than the limit is skipped in pieces and only its length is kept.
#pragma once

#include <stddef.h>

#include <functional>
#include <istream>
#include <string_view>
#include <vector>

namespace earlyio {

// The longest batch line answered; a longer one gets an error giving its length.
constexpr size_t kMaxBatchLine = 1u << 20;

// Where a batch's bytes come from: a descriptor, read as it delivers (so that a pipe's lines
// are answered as they arrive), or a stream.
class BatchSource {
 public:
  explicit BatchSource(int fd) : fd_(fd) {}
  explicit BatchSource(std::istream& in) : in_(&in) {}

  // Bytes read, 0 at the end of the input, -1 on a read error (errno in error()).
  long Read(char* data, size_t size);
  // True when a read would not wait: input at hand, or its end.
  bool Ready() const;
  int error() const { return error_; }

 private:
  int fd_ = -1;
  std::istream* in_ = nullptr;
  int error_ = 0;
};

class BatchLines {
 public:
  enum Result { kLine, kTooLong, kEnd, kReadError };

  // `idle` is called before a read that may wait for input.
  explicit BatchLines(BatchSource& source, size_t max_line = kMaxBatchLine,
                      std::function<void()> idle = nullptr);

  // kLine: the next line without its "\n" (or "\r\n"); the text stays valid until the next
  // call, and at least `Padding()` readable bytes follow it. kTooLong: a line longer than the
  // limit, `too_long()` bytes without its end. kEnd, or kReadError with the source's error.
  Result Next(std::string_view* line);
  static size_t Padding();
  // How far the line's bytes may be read, counting from its first byte.
  size_t Capacity(std::string_view line) const;
  size_t number() const { return number_; }  // 1-based number of the last line handed out
  size_t too_long() const { return skipped_; }

 private:
  // The line without a byte-order mark when it is the first.
  std::string_view FirstLineOpened(std::string_view line) const;
  // Reads more after the unread tail; false at the end or on an error.
  bool Fill();

  BatchSource& source_;
  std::function<void()> idle_;
  std::vector<char> buffer_;
  size_t block_;      // room for the longest line and its "\n"
  size_t begin_ = 0;  // first unread byte
  size_t end_ = 0;    // end of the bytes read
  bool eof_ = false;
  bool failed_ = false;
  bool skipping_ = false;  // inside a line longer than the limit
  size_t skipped_ = 0;
  size_t number_ = 0;
};

}  // namespace earlyio
