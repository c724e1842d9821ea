// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets share: reading an input as typed fields, and stopping with the board's
// trace when an invariant fails (libFuzzer then keeps the input as a crash).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Takes little-endian fields from the front of the input; past its end every field reads 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  T Take() {
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    size_t n = size_ - at_ < sizeof(T) ? size_ - at_ : sizeof(T);
    std::memcpy(bytes, data_ + at_, n);
    at_ += n;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  bool Empty() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Prints what the invariant says and the accesses of the call that broke it, then aborts.
[[noreturn]] inline void Fail(const sim::Board& board, const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  for (const sim::Access& access : board.trace) {
    std::fprintf(stderr, "  %s\n", sim::FormatAccess(access).c_str());
  }
  for (const sim::FatalRecord& stop : board.fatal_stops) {
    std::fprintf(stderr, "  fatal stop: %s\n", stop.Message().c_str());
  }
  std::abort();
}

inline void Expect(const sim::Board& board, bool holds, const char* what) {
  if (!holds) {
    Fail(board, what);
  }
}

}  // namespace fuzz
