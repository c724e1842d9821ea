// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/json_out.h"

#include <array>
#include <cstring>

namespace earlyio {

JsonOut::JsonOut(std::ostream& out, size_t capacity) : out_(out), buffer_(capacity) {}

void JsonOut::Reserve(size_t n) {
  // When `n` bytes no longer fit, the buffer is written out first; it grows only when `n` alone
  // exceeds its size, so a string larger than the capacity still goes in one piece.
  if (used_ + n > buffer_.size()) {
    Flush();
    if (n > buffer_.size()) {
      buffer_.resize(n);
    }
  }
}

JsonOut& JsonOut::Uint(uint64_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // Twenty places hold the longest 64-bit value; digits are filled from the end, two a pass: 12345
  // gives pair 45 (value 123), then 23 (value 1), then the single digit 1.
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

namespace {

// The length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), or 0.
size_t Utf8Length(const unsigned char* p, size_t left) {
  unsigned char c = p[0];
  size_t n;
  // Lead bytes C2-DF, E0-EF and F0-F4 set the length; the narrowed second-byte ranges after E0,
  // ED, F0 and F4 refuse overlong forms, surrogates and code points past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    low = c == 0xE0 ? 0xA0 : 0x80;
    high = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    low = c == 0xF0 ? 0x90 : 0x80;
    high = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (left < n || p[1] < low || p[1] > high) {
    return 0;
  }
  for (size_t i = 2; i < n; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) {
      return 0;
    }
  }
  return n;
}

}  // namespace

// The bytes a JSON string holds as they are: printable ASCII but the quote and the backslash.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) {
    plain[c] = c != '"' && c != '\\';
  }
  return plain;
}();

JsonOut& JsonOut::String(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  Reserve(2 + 6 * text.size());
  char* p = buffer_.data() + used_;
  *p++ = '"';
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    // A run of plain bytes in one copy, then the byte that ends it.
    const char* run = at;
    while (at < end && kPlain[static_cast<unsigned char>(*at)]) {
      ++at;
    }
    std::memcpy(p, run, static_cast<size_t>(at - run));
    p += at - run;
    if (at == end) {
      break;
    }
    char c = *at++;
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
      // Input echoed in a message may hold any bytes: what is not UTF-8 becomes U+FFFD.
      const unsigned char* first = reinterpret_cast<const unsigned char*>(at - 1);
      size_t n = Utf8Length(first, static_cast<size_t>(end - (at - 1)));
      if (n == 0) {
        std::memcpy(p, "\\ufffd", 6);
        p += 6;
      } else {
        std::memcpy(p, first, n);
        p += n;
        // `at` already stepped past the lead byte, so it moves on by the rest of the sequence.
        at += n - 1;
      }
    }
  }
  *p++ = '"';
  used_ = static_cast<size_t>(p - buffer_.data());
  return *this;
}

void JsonOut::Indent() {
  Char('\n');
  for (size_t level = 0; level < filled_.size(); ++level) {
    Raw("  ");
  }
}

void JsonOut::Item() {
  // A value right after Key shares the key's line and takes no comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (filled_.empty()) {
    return;
  }
  if (filled_.back()) {
    Char(',');
    if (!pretty_) {
      Char(' ');
    }
  }
  filled_.back() = true;
  if (pretty_) {
    Indent();
  }
}

JsonOut& JsonOut::Open(char bracket) {
  Item();
  Char(bracket);
  // The new level starts empty, so Close writes "{}" or "[]" with no line break.
  filled_.push_back(false);
  return *this;
}

JsonOut& JsonOut::Close(char bracket) {
  // The level is popped before Indent so the closing bracket lines up with its parent's entries.
  const bool filled = !filled_.empty() && filled_.back();
  if (!filled_.empty()) {
    filled_.pop_back();
  }
  if (pretty_ && filled) {
    Indent();
  }
  return Char(bracket);
}

void JsonOut::EndLine() {
  Char('\n');
  // Flushes once more than seven eighths is used: with the default 65536 bytes, past 57344.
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
