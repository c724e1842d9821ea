// Numbers given as text (a decimal or "0x" hexadecimal whole number), the one reader every
// option, topology and board key and batch field goes through, and the messages naming a value
// that is not one.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace earlyio {

enum class TextNumber { kOk, kNotNumber, kTooLarge };

// Digits only after an optional "0x"/"0X" prefix; kTooLarge past 2^64 - 1. Allocates nothing.
TextNumber ParseTextNumber(std::string_view text, uint64_t* value);

// The number in `text`, at most `max`; otherwise throws InputError naming `what`.
uint64_t ParseNumber(std::string_view text, uint64_t max, std::string_view what);

// True for text written as a JSON number, sign, fraction or exponent included.
bool LooksNumeric(std::string_view text);

// "`where`: `value` must be a whole number from 0 to `max`", for a value written as a number
// that is negative or has a fraction or an exponent.
std::string NotAWholeNumber(std::string_view where, std::string_view value, uint64_t max);
// "`name`: `value` is out of range (at most `max`)".
std::string OutOfRange(std::string_view name, std::string_view value, uint64_t max);
// "`name`: `value` is not a number".
std::string NotANumber(std::string_view name, std::string_view value);

}  // namespace earlyio
