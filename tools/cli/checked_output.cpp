// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/checked_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/vocabulary/message.h"

namespace earlyio {

CheckedOutput::CheckedOutput(int fd, size_t capacity) : fd_(fd), buffer_(capacity) {
  // The whole vector becomes the put area, so characters collect in it until it is full.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool CheckedOutput::WriteAll(const char* data, size_t size) {
  // Retries short writes and EINTR: when write returns 100 of 300 bytes, the next pass writes the
  // remaining 200. Once `error_` is set, nothing more is written and the result is false.
  while (size > 0 && error_ == 0) {
    ssize_t done = write(fd_, data, size);
    if (done < 0) {
      if (errno != EINTR) {
        error_ = errno;
      }
      continue;
    }
    data += done;
    size -= static_cast<size_t>(done);
  }
  return error_ == 0;
}

bool CheckedOutput::Drain() {
  size_t used = static_cast<size_t>(pptr() - pbase());
  // The put area is reset before writing, so the buffered text is dropped even when the write
  // fails.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return WriteAll(buffer_.data(), used);
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
  if (!Drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize CheckedOutput::xsputn(const char* data, std::streamsize size) {
  size_t n = static_cast<size_t>(size);
  if (n <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, n);
    pbump(static_cast<int>(n));
    return size;
  }
  // Larger than the room left: what is buffered, then the text itself.
  if (!Drain() || !WriteAll(data, n)) {
    // Returning 0 lets the stream mark the write as failed.
    return 0;
  }
  return size;
}

int CheckedOutput::sync() {
  return Drain() ? 0 : -1;
}

int CheckedOutput::Flush() {
  // Drain's result is not needed: any error it met is already in `error_`.
  Drain();
  return error_;
}

int CheckedOutput::Finish() {
  Drain();
  if (fd_ >= 0) {
    // A close error counts only when no earlier error was kept, and EINTR is not counted. `fd_`
    // becomes -1, so a second Finish does not close again.
    if (close(fd_) != 0 && error_ == 0 && errno != EINTR) {
      error_ = errno;
    }
    fd_ = -1;
  }
  return error_;
}

bool SameDestination(int fd, int other) {
  struct stat a, b;
  // Equal device and inode numbers mean the same file, pipe or terminal.
  return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::string OutputFailure(int error) {
  // EPIPE gives "", so a closed pipe ends the program without a message.
  if (error == 0 || error == EPIPE) {
    return "";
  }
  return MessagePrefix() + "standard output: " + std::strerror(error);
}

}  // namespace earlyio
