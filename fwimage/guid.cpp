// SPDX-License-Identifier: Apache-2.0
#include "fwimage/guid.h"

#include <cstring>

namespace fwimage {

namespace {

// Byte positions of the text's digit pairs: the first three fields are stored reversed.
constexpr int kStoredAt[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
// 32 hexadecimal digits plus the four hyphens.
constexpr size_t kTextLength = 36;

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

// Hyphens go before text bytes 4, 6, 8 and 10, giving 8-4-4-4-12. Each text byte i is taken from
// stored byte kStoredAt[i]. For example, stored bytes 00 01 02 03 at the start print as
// "03020100".
std::string Guid::Text() const {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text += '-';
    }
    uint8_t b = bytes[kStoredAt[i]];
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// The inverse of Text: the digit pair for text byte i goes to stored byte kStoredAt[i]. Digits of
// either case are accepted.
std::optional<Guid> Guid::FromText(std::string_view text) {
  // Checking the length first keeps every later index in range: 16 pairs of 2 plus 4 hyphens is
  // exactly 36.
  if (text.size() != kTextLength) {
    return std::nullopt;
  }
  Guid guid;
  size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[at++] != '-') {
        return std::nullopt;
      }
    }
    int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    guid.bytes[kStoredAt[i]] = static_cast<uint8_t>(high << 4 | low);
    at += 2;
  }
  return guid;
}

Guid Guid::At(ByteView data, uint64_t at) {
  NeedBytes(data, at, 16);
  Guid guid;
  std::memcpy(guid.bytes.data(), data.data() + at, 16);
  return guid;
}

void Guid::Store(uint8_t* to) const {
  std::memcpy(to, bytes.data(), 16);
}

bool Guid::AllBytes(uint8_t value) const {
  for (uint8_t b : bytes) {
    if (b != value) {
      return false;
    }
  }
  return true;
}

// Bad text throws logic_error rather than FormatError: it marks a wrong literal in the library,
// not bad input.
Guid KnownGuid(std::string_view text) {
  std::optional<Guid> guid = Guid::FromText(text);
  if (!guid) {
    throw std::logic_error("not a GUID: " + std::string(text));
  }
  return *guid;
}

}  // namespace fwimage
