#include "tools/input/batch_fields.h"

#include "tools/input/input_error.h"

namespace earlyio {

namespace {

// A string value as messages show it: in quotes, cut to an excerpt.
std::string Quoted(std::string_view text) {
  std::string shown;
  shown.reserve(48);
  shown += '"';
  shown += Excerpt(text);
  shown += '"';
  return shown;
}

// A raw token without the white space the parser leaves after it.
std::string_view TrimmedToken(std::string_view token) {
  size_t end = token.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view() : token.substr(0, end + 1);
}

}  // namespace

TextNumber ParseTextNumber(std::string_view text, uint64_t* value) {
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
    if (n > (UINT64_MAX - digit) / base) {
      too_large = true;
    }
    n = n * base + digit;
  }
  *value = n;
  return too_large ? TextNumber::kTooLarge : TextNumber::kOk;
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

bool ReadNumberField(simdjson::ondemand::value value, std::string_view name, uint64_t max,
                     uint64_t* out, std::string* error) {
  simdjson::ondemand::json_type type;
  if (value.type().get(type) != simdjson::SUCCESS) {
    *error = std::string(name) + ": malformed value";
    return false;
  }
  if (type == simdjson::ondemand::json_type::number) {
    uint64_t n;
    if (value.get_uint64().get(n) == simdjson::SUCCESS) {
      if (n <= max) {
        *out = n;
        return true;
      }
      *error = OutOfRange(name, TrimmedToken(value.raw_json_token()), max);
      return false;
    }
    std::string_view raw = TrimmedToken(value.raw_json_token());
    bool negative = !raw.empty() && raw[0] == '-';
    bool integral = raw.find_first_of(".eE") == std::string_view::npos;
    *error = integral && !negative ? OutOfRange(name, Excerpt(raw), max)
                                   : NotAWholeNumber(name, Excerpt(raw), max);
    return false;
  }
  if (type == simdjson::ondemand::json_type::string) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
      *error = std::string(name) + ": malformed string";
      return false;
    }
    uint64_t n = 0;
    switch (ParseTextNumber(text, &n)) {
      case TextNumber::kOk:
        if (n <= max) {
          *out = n;
          return true;
        }
        [[fallthrough]];
      case TextNumber::kTooLarge:
        *error = OutOfRange(name, Quoted(text), max);
        return false;
      case TextNumber::kNotNumber:
        break;
    }
    *error = LooksNumeric(text) ? NotAWholeNumber(name, Quoted(text), max)
                                : NotANumber(name, Quoted(text));
    return false;
  }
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
  if (value.get_bool().get(*out) == simdjson::SUCCESS) {
    return true;
  }
  *error = std::string(name) + ": " + Excerpt(TrimmedToken(value.raw_json_token())) +
           " is not true or false";
  return false;
}

bool SizeCode(uint64_t size, uint32_t* code) {
  switch (size) {
    case 0:
    case 1:
    case 2:
    case 3:
      *code = static_cast<uint32_t>(size);
      return true;
    case 8:
      *code = 0;
      return true;
    case 16:
      *code = 1;
      return true;
    case 32:
      *code = 2;
      return true;
    case 64:
      *code = 3;
      return true;
    default:
      return false;
  }
}

}  // namespace earlyio
