// SPDX-License-Identifier: Apache-2.0
#include "tools/input/batch_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>

#include <simdjson.h>

namespace earlyio {

long BatchSource::Read(char* data, size_t size) {
  if (in_ != nullptr) {
    // Straight from the stream's buffer, so that the bytes before a failure are not lost and
    // the failure shows on the next read.
    if (error_ != 0) {
      return -1;
    }
    std::streambuf* buffer = in_->rdbuf();
    size_t got = 0;
    try {
      while (got < size) {
        std::streamsize at_hand = buffer->in_avail();
        if (at_hand > 0) {
          got += static_cast<size_t>(buffer->sgetn(
              data + got, std::min(static_cast<std::streamsize>(size - got), at_hand)));
        } else if (got > 0 || at_hand < 0 ||
                   std::char_traits<char>::eq_int_type(buffer->sgetc(),
                                                       std::char_traits<char>::eof())) {
          break;
        }
      }
    } catch (...) {
      error_ = EIO;
    }
    return got > 0 || error_ == 0 ? static_cast<long>(got) : -1;
  }
  for (;;) {
    ssize_t got = read(fd_, data, size);
    if (got >= 0) {
      return static_cast<long>(got);
    }
    if (errno != EINTR) {
      error_ = errno;
      return -1;
    }
  }
}

bool BatchSource::Ready() const {
  if (in_ != nullptr) {
    return true;
  }
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

BatchLines::BatchLines(BatchSource& source, size_t max_line, std::function<void()> idle)
    : source_(source),
      idle_(std::move(idle)),
      buffer_(max_line + 1 + simdjson::SIMDJSON_PADDING),
      block_(max_line + 1) {}

size_t BatchLines::Padding() {
  return simdjson::SIMDJSON_PADDING;
}

size_t BatchLines::Capacity(std::string_view line) const {
  return static_cast<size_t>(buffer_.data() + buffer_.size() - line.data());
}

// A UTF-8 byte-order mark before the first line is dropped, as the board and topology files'
// reader drops it.
std::string_view BatchLines::FirstLineOpened(std::string_view line) const {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (number_ == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    line.remove_prefix(kByteOrderMark.size());
  }
  return line;
}

// Moves the unread tail to the front and reads more after it.
bool BatchLines::Fill() {
  if (eof_ || failed_) {
    return false;
  }
  size_t tail = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, tail);
  begin_ = 0;
  end_ = tail;
  if (idle_ && !source_.Ready()) {
    idle_();
  }
  long got = source_.Read(buffer_.data() + end_, block_ - end_);
  if (got < 0) {
    failed_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  eof_ = got == 0;
  std::memset(buffer_.data() + end_, 0, simdjson::SIMDJSON_PADDING);
  return got > 0;
}

BatchLines::Result BatchLines::Next(std::string_view* line) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    if (newline != nullptr) {
      size_t length = static_cast<size_t>(newline - start);
      begin_ += length + 1;
      ++number_;
      if (skipping_) {
        skipping_ = false;
        skipped_ += length;
        return kTooLong;
      }
      if (length > 0 && start[length - 1] == '\r') {
        --length;
      }
      *line = FirstLineOpened(std::string_view(start, length));
      return kLine;
    }
    if (skipping_ || end_ - begin_ == block_) {
      // No end in a full block: the line is too long; keep only its length.
      skipped_ = (skipping_ ? skipped_ : 0) + end_ - begin_;
      skipping_ = true;
      begin_ = end_ = 0;
    }
    if (!Fill()) {
      if (failed_) {
        return kReadError;
      }
      if (skipping_) {
        skipping_ = false;
        ++number_;
        return kTooLong;
      }
      if (begin_ == end_) {
        return kEnd;
      }
      // The last line has no newline.
      size_t length = end_ - begin_;
      const char* last = buffer_.data() + begin_;
      begin_ = end_;
      if (last[length - 1] == '\r') {
        --length;
      }
      ++number_;
      *line = FirstLineOpened(std::string_view(last, length));
      return kLine;
    }
  }
}

}  // namespace earlyio
