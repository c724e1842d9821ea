/*
 * Parses unsigned decimal or "0x" hexadecimal text into a 64-bit value and builds the one-line
 * messages for values that fail. ParseTextNumber does the parsing without allocating; ParseNumber
 * applies a maximum and chooses the message: out of range for a number too big, not a whole number
 * for text LooksNumeric accepts, such as -1 or 1.5, and not a number otherwise.
 */
#include "tools/input/number.h"

#include "tools/input/input_error.h"

namespace earlyio {

TextNumber ParseTextNumber(std::string_view text, uint64_t* value) {
  // The prefix counts only with a digit after it: "0x" alone is read as decimal and fails on the
  // x.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) {
    text.remove_prefix(2);
  }
  if (text.empty()) {
    return TextNumber::kNotNumber;
  }
  uint64_t base = hex ? 16 : 10;
  uint64_t n = 0;
  bool too_large = false;
  for (char c : text) {
    uint64_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint64_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<uint64_t>(c - 'A' + 10);
    } else {
      return TextNumber::kNotNumber;
    }
    // Overflow is tested before the multiply, and the loop goes on so a later bad character still
    // wins: twenty nines give kTooLarge, twenty nines then 'z' give kNotNumber.
    if (n > (UINT64_MAX - digit) / base) {
      too_large = true;
    }
    n = n * base + digit;
  }
  *value = n;
  return too_large ? TextNumber::kTooLarge : TextNumber::kOk;
}

uint64_t ParseNumber(std::string_view text, uint64_t max, std::string_view what) {
  uint64_t value = 0;
  const std::string shown = Excerpt(text);
  switch (ParseTextNumber(text, &value)) {
    case TextNumber::kOk:
      if (value <= max) {
        return value;
      }
      // A value that parsed but exceeds `max` gets the same message as one past 2^64 - 1.
      [[fallthrough]];
    case TextNumber::kTooLarge:
      throw InputError(OutOfRange(what, shown, max));
    case TextNumber::kNotNumber:
      break;
  }
  // The quotes in these messages show the value was given as text.
  if (LooksNumeric(text)) {
    throw InputError(NotAWholeNumber(what, "'" + shown + "'", max));
  }
  throw InputError(NotANumber(what, "'" + shown + "'"));
}

bool LooksNumeric(std::string_view text) {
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
  // Anything left over makes the text non-numeric: "1.5x" stops at the x and returns false.
  return i == text.size();
}

std::string NotAWholeNumber(std::string_view where, std::string_view value, uint64_t max) {
  std::string text(where);
  text.append(": ").append(value).append(" must be a whole number from 0 to ");
  text += std::to_string(max);
  return text;
}

std::string OutOfRange(std::string_view name, std::string_view value, uint64_t max) {
  std::string text(name);
  text += ": ";
  text += value;
  text += " is out of range (at most ";
  text += std::to_string(max);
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
