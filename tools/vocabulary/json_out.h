// SPDX-License-Identifier: Apache-2.0
// A buffered writer for JSON: numbers, literals and escaped strings go straight into one
// reusable buffer, which is handed to the stream in large blocks. Fixed-shape lines (the
// batch's answers) are written with Raw, Uint and String and the commas they spell out;
// nested documents with Begin/End, Key and the value calls, which place the commas
// themselves and, for a pretty document, lay it out one value a line, two spaces a level.
#pragma once

#include <stdint.h>

#include <cstring>
#include <ostream>
#include <string_view>
#include <vector>

namespace earlyio {

class JsonOut {
 public:
  enum class Layout { kOneLine, kPretty };
  explicit JsonOut(std::ostream& out, size_t capacity = 1 << 16);
  JsonOut(std::ostream& out, Layout layout) : JsonOut(out) { pretty_ = layout == Layout::kPretty; }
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
  // Nested documents. An empty object or list is written "{}" or "[]".
  JsonOut& BeginObject() { return Open('{'); }
  JsonOut& EndObject() { return Close('}'); }
  JsonOut& BeginArray() { return Open('['); }
  JsonOut& EndArray() { return Close(']'); }
  // An object's key; the next value or Begin call is its value.
  JsonOut& Key(std::string_view key) {
    Item();
    String(key).Raw(": ");
    after_key_ = true;
    return *this;
  }
  JsonOut& Number(uint64_t value) {
    Item();
    return Uint(value);
  }
  JsonOut& Text(std::string_view text) {
    Item();
    return String(text);
  }
  JsonOut& Flag(bool value) {
    Item();
    return Bool(value);
  }
  JsonOut& Null() {
    Item();
    return Raw("null");
  }

  // Marks the end of a line of output; flushes when the buffer is nearly full.
  void EndLine();
  void Flush();

 private:
  void Reserve(size_t n);
  // Before a value in a nested document: the comma after the one before it, and its line.
  void Item();
  void Indent();
  JsonOut& Open(char bracket);
  JsonOut& Close(char bracket);

  std::ostream& out_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  bool pretty_ = false;
  bool after_key_ = false;
  // One entry a nested object or list that is open: whether it holds a value yet.
  std::vector<bool> filled_;
};

}  // namespace earlyio
