/*
 * Splits a stream into lines inside one reusable buffer. Next scans the unread bytes for a
 * newline, and Fill moves any unfinished tail to the front, refills it, and zeroes the padding
 * after the data. A caller hands a line to simdjson using Padding and Capacity, because the parser
 * may read past the line's end.
 */
#include "tools/batch_lines.h"

#include <cstring>

#include <simdjson.h>

namespace earlyio {

// The buffer holds one block plus simdjson's padding, so even a full block has readable bytes
// after it.
BatchLines::BatchLines(std::istream& in, size_t block)
    : in_(in), buffer_(block + simdjson::SIMDJSON_PADDING), block_(block) {}

size_t BatchLines::Padding() {
  return simdjson::SIMDJSON_PADDING;
}

size_t BatchLines::Capacity(std::string_view line) const {
  // The count runs to the buffer's end, padding included, not to the end of the bytes read.
  return static_cast<size_t>(buffer_.data() + buffer_.size() - line.data());
}

// Moves the unread tail to the front and reads more after it; grows the buffer when the tail
// already fills a block (one line longer than a block).
bool BatchLines::Fill() {
  if (eof_) {
    return false;
  }
  size_t tail = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, tail);
  begin_ = 0;
  end_ = tail;
  // A tail that fills the whole block is a line with no newline yet. For example, with block 4 and
  // 4 unread bytes, the block doubles to 8 so the next read has room.
  if (tail == block_) {
    block_ *= 2;
    buffer_.resize(block_ + simdjson::SIMDJSON_PADDING);
  }
  in_.read(buffer_.data() + end_, static_cast<std::streamsize>(block_ - end_));
  size_t got = static_cast<size_t>(in_.gcount());
  end_ += got;
  if (got == 0 || !in_) {
    eof_ = true;
  }
  // Zeroing after every fill means the bytes past the last data are zero padding and never stale
  // text.
  std::memset(buffer_.data() + end_, 0, simdjson::SIMDJSON_PADDING);
  return got > 0;
}

bool BatchLines::Next(std::string_view* line) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    if (newline != nullptr) {
      size_t length = static_cast<size_t>(newline - start);
      begin_ += length + 1;
      // A "\r" just before the newline is dropped, so CRLF input gives the same text as LF input.
      if (length > 0 && start[length - 1] == '\r') {
        --length;
      }
      *line = std::string_view(start, length);
      ++number_;
      return true;
    }
    if (!Fill()) {
      if (begin_ == end_) {
        return false;
      }
      // The last line has no newline.
      size_t length = end_ - begin_;
      const char* last = buffer_.data() + begin_;
      begin_ = end_;
      // The last line can still end in "\r" with no newline after it; length is at least 1 here
      // because begin_ differs from end_.
      if (last[length - 1] == '\r') {
        --length;
      }
      *line = std::string_view(last, length);
      ++number_;
      return true;
    }
  }
}

}  // namespace earlyio
