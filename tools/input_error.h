// Bad input to the command-line program: one line naming what and where, exit status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace earlyio {

constexpr int kExitOk = 0;
constexpr int kExitWriteError = 1;  // standard output could not be written
constexpr int kExitBadInput = 2;
constexpr int kExitFatalStop = 3;

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads an unsigned number given as a JSON-style decimal or a "0x" hexadecimal string and
// checks it against `max`; `what` names it in the error.
unsigned long long ParseNumber(const std::string& text, unsigned long long max,
                               const std::string& what);

}  // namespace earlyio
