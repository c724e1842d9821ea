#include "tools/input/input_error.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace earlyio {

std::string NotAWholeNumber(std::string_view where, std::string_view value,
                            unsigned long long max) {
  std::string text(where);
  text.append(": ").append(value).append(" must be a whole number from 0 to ");
  text += std::to_string(max);
  return text;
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
  return i == text.size();
}

std::string Excerpt(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) {
    return std::string(text);
  }
  std::string shown(text.substr(0, kShown));
  shown += "...";
  return shown;
}

unsigned long long ParseNumber(const std::string& text, unsigned long long max,
                               const std::string& what) {
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  const std::string shown = Excerpt(text);
  char* end = nullptr;
  errno = 0;
  unsigned long long value = 0;
  bool digits_only = hex ? std::isxdigit(static_cast<unsigned char>(*digits)) != 0
                         : *digits >= '0' && *digits <= '9';
  if (digits_only) {
    value = std::strtoull(digits, &end, hex ? 16 : 10);
  }
  if (!digits_only || *end != '\0' || end != text.c_str() + text.size()) {
    if (!hex && LooksNumeric(text)) {
      throw InputError(NotAWholeNumber(what, "'" + shown + "'", max));
    }
    throw InputError(what + ": '" + shown + "' is not a number");
  }
  if (errno == ERANGE || value > max) {
    throw InputError(what + ": " + shown + " is out of range (at most " + std::to_string(max) +
                     ")");
  }
  return value;
}

}  // namespace earlyio
