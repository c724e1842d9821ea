/*
 * Parses a whole string as an unsigned decimal or "0x" hexadecimal number within a limit, or
 * throws InputError.
 */
#include "tools/input_error.h"

#include <cerrno>
#include <cstdlib>

namespace earlyio {

unsigned long long ParseNumber(const std::string& text, unsigned long long max,
                               const std::string& what) {
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  // strtoull would accept a leading sign or space, turning "-1" into a huge value, so those are
  // refused here; "0x" alone is read as decimal and fails on the 'x'.
  if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') {
    throw InputError(what + ": '" + text + "' is not a number");
  }
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
  if (*end != '\0') {
    throw InputError(what + ": '" + text + "' is not a number");
  }
  if (errno == ERANGE || value > max) {
    throw InputError(what + ": " + text + " is out of range (at most " + std::to_string(max) + ")");
  }
  return value;
}

}  // namespace earlyio
