#include "tools/json_out.h"

#include <cstring>

namespace earlyio {

JsonOut::JsonOut(std::ostream& out, size_t capacity) : out_(out), buffer_(capacity) {}

void JsonOut::Reserve(size_t n) {
  if (used_ + n > buffer_.size()) {
    Flush();
    if (n > buffer_.size()) {
      buffer_.resize(n);
    }
  }
}

JsonOut& JsonOut::Raw(std::string_view text) {
  Reserve(text.size());
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
  return *this;
}

JsonOut& JsonOut::Char(char c) {
  Reserve(1);
  buffer_[used_++] = c;
  return *this;
}

JsonOut& JsonOut::Uint(uint64_t value) {
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Reserve(n);
  while (n > 0) {
    buffer_[used_++] = digits[--n];
  }
  return *this;
}

JsonOut& JsonOut::String(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  Reserve(2 + 6 * text.size());
  char* p = buffer_.data() + used_;
  *p++ = '"';
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = c;
    } else if (c == '\n') {
      *p++ = '\\';
      *p++ = 'n';
    } else if (c == '\t') {
      *p++ = '\\';
      *p++ = 't';
    } else if (c == '\r') {
      *p++ = '\\';
      *p++ = 'r';
    } else if (u < 0x20) {
      std::memcpy(p, "\\u00", 4);
      p[4] = kHex[u >> 4];
      p[5] = kHex[u & 0xF];
      p += 6;
    } else {
      *p++ = c;
    }
  }
  *p++ = '"';
  used_ = static_cast<size_t>(p - buffer_.data());
  return *this;
}

void JsonOut::EndLine() {
  Char('\n');
  if (used_ > buffer_.size() - buffer_.size() / 8) {
    Flush();
  }
}

void JsonOut::Flush() {
  if (used_ > 0) {
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }
}

}  // namespace earlyio
