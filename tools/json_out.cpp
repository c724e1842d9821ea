/*
 * Buffers JSON text in buffer_ and writes it to out_ in blocks: writers reserve room first, which
 * flushes when the buffer would overflow, and EndLine flushes once the buffer is past seven
 * eighths full.
 */
#include "tools/json_out.h"

#include <cstring>

namespace earlyio {

JsonOut::JsonOut(std::ostream& out, size_t capacity) : out_(out), buffer_(capacity) {}

// After the flush the buffer is empty, so it grows only when n alone exceeds its size.
void JsonOut::Reserve(size_t n) {
  if (used_ + n > buffer_.size()) {
    Flush();
    if (n > buffer_.size()) {
      buffer_.resize(n);
    }
  }
}

// Writes the decimal digits right to left, two at a time from the pair table; 20 bytes hold the
// largest 64-bit value.
JsonOut& JsonOut::Uint(uint64_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[20];
  char* end = digits + sizeof digits;
  char* p = end;
  while (value >= 100) {
    uint64_t pair = value % 100;
    value /= 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * value, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return Raw(std::string_view(p, static_cast<size_t>(end - p)));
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
  // With a capacity of 4096 this flushes once more than 3584 bytes are held.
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
