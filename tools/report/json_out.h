// SPDX-License-Identifier: Apache-2.0
// A buffered writer for fixed-shape JSON lines: numbers, literals and escaped strings go
// straight into one reusable buffer, which is handed to the stream in large blocks.
#pragma once

#include <stdint.h>

#include <cstring>
#include <ostream>
#include <string_view>
#include <vector>

namespace earlyio {

class JsonOut {
 public:
  explicit JsonOut(std::ostream& out, size_t capacity = 1 << 16);
  ~JsonOut() { Flush(); }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  // Text as it stands.
  JsonOut& Raw(std::string_view text) {
    if (used_ + text.size() > buffer_.size()) {
      Reserve(text.size());
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  JsonOut& Char(char c) {
    if (used_ + 1 > buffer_.size()) {
      Reserve(1);
    }
    buffer_[used_++] = c;
    return *this;
  }
  JsonOut& Uint(uint64_t value);
  JsonOut& Bool(bool value) { return Raw(value ? "true" : "false"); }
  // A JSON string: quotes, and escapes for quotes, backslashes and control characters.
  JsonOut& String(std::string_view text);
  // Marks the end of a line of output; flushes when the buffer is nearly full.
  void EndLine();
  void Flush();

 private:
  void Reserve(size_t n);

  std::ostream& out_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

}  // namespace earlyio
