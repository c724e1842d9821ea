// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/number.h"

#include "common/hex_text.h"
#include "tools/vocabulary/input_error.h"

namespace earlyio {

const char kNumberRule[] =
    "Numbers: 0x marks hex, a bare number is decimal. Register offsets, addresses and register "
    "values take 0x (or one digit 0-9): a bare 104 there reads two ways and is refused. In "
    "BB:DD.F+REG and SSSS:BB:DD.F every part is hex without 0x (the register may have it), as "
    "lspci and setpci write them. JSON numbers are decimal.";

namespace {

// Digits in `base` (10 or 16) only; kTooLarge past 2^64 - 1.
TextNumber ParseDigits(std::string_view text, uint64_t base, uint64_t* value) {
  if (text.empty()) {
    return TextNumber::kNotNumber;
  }
  uint64_t n = 0;
  bool too_large = false;
  for (char c : text) {
    uint64_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint64_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint64_t>(c - 'A' + 10);
    } else {
      return TextNumber::kNotNumber;
    }
    // The check runs before n * base + digit, so a value past 2^64 - 1 is marked before it wraps;
    // the loop still reads every character, so a later non-digit makes the result kNotNumber
    // instead of kTooLarge.
    if (n > (UINT64_MAX - digit) / base) {
      too_large = true;
    }
    n = n * base + digit;
  }
  *value = n;
  return too_large ? TextNumber::kTooLarge : TextNumber::kOk;
}

}  // namespace

TextNumber ParseHexDigits(std::string_view text, uint64_t* value) {
  return ParseDigits(text, 16, value);
}

TextNumber ParseTextNumber(std::string_view text, uint64_t* value, NumberKind kind) {
  // The prefix needs a digit after it: "0x" alone stays whole and fails on the x as a decimal.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) {
    text.remove_prefix(2);
  }
  TextNumber result = ParseDigits(text, hex ? 16 : 10, value);
  // Only a bare value of 10 or more is refused: 0 to 9 read the same in either base, and with 0x
  // the base is plain.
  if (result == TextNumber::kOk && kind == NumberKind::kHexValue && !hex && *value >= 10) {
    return TextNumber::kAmbiguous;
  }
  return result;
}

uint64_t ParseNumber(std::string_view text, uint64_t max, std::string_view what, NumberKind kind) {
  uint64_t value = 0;
  const std::string shown = Excerpt(text);
  // Messages quote the excerpt, but Ambiguous gets the full text so it can rebuild both readings
  // from its digits.
  switch (ParseTextNumber(text, &value, kind)) {
    case TextNumber::kOk:
      if (value <= max) {
        return value;
      }
      // A parsed value above max gets the same out-of-range message as one past 64 bits.
      [[fallthrough]];
    case TextNumber::kTooLarge:
      throw InputError(OutOfRange(what, shown, max, kind));
    case TextNumber::kAmbiguous:
      throw InputError(Ambiguous(what, text, value, max));
    case TextNumber::kNotNumber:
      break;
  }
  throw InputError(NotANumberText(what, "'" + shown + "'", text, max, kind));
}

std::string Ambiguous(std::string_view name, std::string_view text, uint64_t decimal,
                      uint64_t max) {
  // Leading zeros are dropped for the hex reading, keeping the last character when all are zeros:
  // "0104" gives "104".
  std::string digits(text.substr(text.find_first_not_of('0') == std::string_view::npos
                                     ? text.size() - 1
                                     : text.find_first_not_of('0')));
  uint64_t as_hex = 0;
  // hex_fits is false as well when the digits run past 64 bits as hex.
  const bool hex_fits = ParseHexDigits(digits, &as_hex) == TextNumber::kOk && as_hex <= max;
  std::string quoted = Excerpt(text);
  quoted.insert(quoted.begin(), '\'');
  quoted.push_back('\'');
  // With max 0xFF, "300" fits neither way (0x300 is 768) and gets the out-of-range message; "200"
  // fits only as decimal and is told to write the Hex form of 200; "99" fits both ways and gets
  // the two-readings message.
  if (!hex_fits && decimal > max) {
    return OutOfRange(name, quoted, max, NumberKind::kHexValue).append(" read either way");
  }
  std::string message(name);
  if (!hex_fits) {
    // Only the decimal reading fits: its 0x form is the one to write.
    message.append(": ").append(quoted).append(" is a bare number; as decimal it is ");
    message.append(hextext::Hex(decimal)).append(" (0x").append(Excerpt(digits));
    message.append(" is out of range): write ").append(hextext::Hex(decimal));
    return message;
  }
  message += ": '" + Excerpt(text) + "' reads two ways, 0x" + Excerpt(digits) + " or decimal " +
             digits + " (" + hextext::Hex(decimal) + "): write it with 0x";
  return message;
}

std::string NotANumberText(std::string_view name, std::string_view quoted, std::string_view text,
                           uint64_t max, NumberKind kind) {
  // Text such as "-1", "1.5" or "1e3" is a number that is not whole, so it gets the range message
  // and no hint.
  if (LooksNumeric(text)) {
    return NotAWholeNumber(name, quoted, max, kind);
  }
  std::string message = NotANumber(name, quoted);
  // "0b100", "0o17": a prefix this rule does not have, not hex digits to prefix with 0x.
  if (text.size() > 2 && text[0] == '0' &&
      (text[1] == 'b' || text[1] == 'B' || text[1] == 'o' || text[1] == 'O')) {
    return message + ": only 0x marks a base (hex); a bare number is decimal";
  }
  // Up to 16 bare hex digits, such as "1f", are pointed to their 0x form.
  if (kind == NumberKind::kHexValue && !text.empty() && text.size() <= 16 &&
      text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
    message += ": write hex with 0x (0x" + std::string(text) + ")";
  }
  return message;
}

bool LooksNumeric(std::string_view text) {
  // Accepts an optional sign (- or +), digits, then an optional fraction and exponent that each
  // need at least one digit, and nothing after; "1." and ".5" are false.
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
    }
    return i > start;
  };
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    ++i;
  }
  if (!digits()) {
    return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) {
      return false;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
      ++i;
    }
    if (!digits()) {
      return false;
    }
  }
  return i == text.size();
}

std::string Limit(uint64_t max, NumberKind kind) {
  // A limit of 255 reads "255" for a count and its Hex form for kHexValue.
  return kind == NumberKind::kHexValue ? hextext::Hex(max) : std::to_string(max);
}

std::string NotAWholeNumber(std::string_view where, std::string_view value, uint64_t max,
                            NumberKind kind) {
  std::string text(where);
  text.append(": ").append(value).append(" must be a whole number");
  if (max != UINT64_MAX) {
    text += " from 0 to " + Limit(max, kind);
  }
  return text;
}

std::string OutOfRange(std::string_view name, std::string_view value, uint64_t max,
                       NumberKind kind) {
  std::string text(name);
  text += ": ";
  text += value;
  text += " is out of range (at most ";
  text += Limit(max, kind);
  text += ")";
  return text;
}

std::string NotANumber(std::string_view name, std::string_view value) {
  std::string text(name);
  text += ": ";
  text += value;
  text += " is not a number";
  return text;
}

}  // namespace earlyio
