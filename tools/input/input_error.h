// Bad input to the command-line program: one line naming what and where, exit status 2.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace earlyio {

constexpr int kExitOk = 0;
constexpr int kExitWriteError = 1;  // standard output could not be written
constexpr int kExitBadInput = 2;
constexpr int kExitFatalStop = 3;

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "`where`: `value` must be a whole number from 0 to `max`", for a value written as a number
// that is negative or has a fraction or an exponent.
std::string NotAWholeNumber(std::string_view where, std::string_view value, unsigned long long max);

// True for text written as a JSON number, sign, fraction or exponent included.
bool LooksNumeric(std::string_view text);

// At most 40 characters of `text`, then "..." when there was more: how messages show values.
std::string Excerpt(std::string_view text);

// Reads an unsigned number given as a JSON-style decimal or a "0x" hexadecimal string and
// checks it against `max`; `what` names it in the error.
unsigned long long ParseNumber(const std::string& text, unsigned long long max,
                               const std::string& what);

}  // namespace earlyio
