// SPDX-License-Identifier: Apache-2.0
#include "tools/input/batch_fields.h"

#include "tools/vocabulary/input_error.h"
#include "tools/vocabulary/number.h"

namespace earlyio {

namespace {

// A string value as messages show it: in quotes, cut to an excerpt.
std::string Quoted(std::string_view text) {
  // The excerpt is placed in quotes, so messages show a string value as text. A JSON token, which
  // the callers pass without Quoted, is shown bare.
  std::string shown;
  shown.reserve(48);
  shown += '"';
  shown += Excerpt(text);
  shown += '"';
  return shown;
}

// A raw token without the white space the parser leaves after it.
std::string_view TrimmedToken(std::string_view token) {
  // Only trailing spaces, tabs, CRs and LFs are removed. A token made only of white space becomes
  // empty.
  size_t end = token.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view() : token.substr(0, end + 1);
}

}  // namespace

bool ReadNumberText(std::string_view text, std::string_view name, uint64_t max, uint64_t* out,
                    std::string* error, NumberKind kind) {
  uint64_t n = 0;
  // A parsed value above max falls through to the kTooLarge case, so a number beyond max and one
  // beyond 64 bits get the same out-of-range message. An ambiguous text gets its own message with
  // the value that was read.
  switch (ParseTextNumber(text, &n, kind)) {
    case TextNumber::kOk:
      if (n <= max) {
        *out = n;
        return true;
      }
      [[fallthrough]];
    case TextNumber::kTooLarge:
      *error = OutOfRange(name, Quoted(text), max, kind);
      return false;
    case TextNumber::kAmbiguous:
      *error = Ambiguous(name, text, n, max);
      return false;
    case TextNumber::kNotNumber:
      break;
  }
  *error = NotANumberText(name, Quoted(text), text, max, kind);
  return false;
}

bool ReadNumberField(simdjson::ondemand::value value, std::string_view name, uint64_t max,
                     uint64_t* out, std::string* error, NumberKind kind) {
  simdjson::ondemand::json_type type;
  if (value.type().get(type) != simdjson::SUCCESS) {
    *error = std::string(name) + ": malformed value";
    return false;
  }
  if (type == simdjson::ondemand::json_type::number) {
    uint64_t n;
    // get_uint64 fails for negatives, fractions, exponents and anything above 2^64−1.
    if (value.get_uint64().get(n) == simdjson::SUCCESS) {
      if (n <= max) {
        *out = n;
        return true;
      }
      *error = OutOfRange(name, TrimmedToken(value.raw_json_token()), max, kind);
      return false;
    }
    // The raw token decides which message is given. "18446744073709551616" has no sign, point or
    // exponent, so it is out of range. "-3", "1.5" and even "1e3" are reported as not whole
    // numbers.
    std::string_view raw = TrimmedToken(value.raw_json_token());
    bool negative = !raw.empty() && raw[0] == '-';
    bool integral = raw.find_first_of(".eE") == std::string_view::npos;
    *error = integral && !negative ? OutOfRange(name, Excerpt(raw), max, kind)
                                   : NotAWholeNumber(name, Excerpt(raw), max, kind);
    return false;
  }
  // A string goes through the same text reader as a command-line value, so "0x10" and "16" read
  // the same in both places.
  if (type == simdjson::ondemand::json_type::string) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
      *error = std::string(name) + ": malformed string";
      return false;
    }
    return ReadNumberText(text, name, max, out, error, kind);
  }
  // Lists and objects are named by their kind rather than shown, while true, false and null show
  // their token.
  if (type == simdjson::ondemand::json_type::array) {
    *error = NotANumber(name, "a list");
  } else if (type == simdjson::ondemand::json_type::object) {
    *error = NotANumber(name, "an object");
  } else {
    *error = NotANumber(name, Excerpt(TrimmedToken(value.raw_json_token())));
  }
  return false;
}

bool ReadBoolField(simdjson::ondemand::value value, std::string_view name, bool* out,
                   std::string* error) {
  // Only JSON true and false are accepted. A string "true" or the number 1 gets the error message.
  if (value.get_bool().get(*out) == simdjson::SUCCESS) {
    return true;
  }
  *error = std::string(name) + ": " + Excerpt(TrimmedToken(value.raw_json_token())) +
           " is not true or false";
  return false;
}

}  // namespace earlyio
