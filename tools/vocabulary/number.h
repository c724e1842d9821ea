// SPDX-License-Identifier: Apache-2.0
// Numbers given as text (a decimal or "0x" hexadecimal whole number), the one reader every
// option, topology and board key and batch field goes through, and the messages naming a value
// that is not one.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace earlyio {

// The one rule for numbers written as text: "0x" marks hexadecimal, and a bare number is
// decimal. Counts and indices (instance, functional block, socket, segment, size) take either.
// Register offsets, addresses and register values are read in hex by engineers (setpci reads
// `104` as 0x104), so there a bare number that reads two ways (10 and up) is refused, and the
// message gives both readings; 0 to 9 read the same either way.
enum class NumberKind { kCount, kHexValue };

// The rule, as every help and the README state it.
extern const char kNumberRule[];

enum class TextNumber { kOk, kNotNumber, kTooLarge, kAmbiguous };

// Digits only after an optional "0x"/"0X" prefix; kTooLarge past 2^64 - 1; kAmbiguous for a
// bare number from 10 up when `kind` is kHexValue (*value holds its decimal reading).
// Allocates nothing.
TextNumber ParseTextNumber(std::string_view text, uint64_t* value,
                           NumberKind kind = NumberKind::kCount);

// Hex digits without a prefix, as in BB:DD.F+REG; kTooLarge past 2^64 - 1.
TextNumber ParseHexDigits(std::string_view text, uint64_t* value);

// The number in `text`, at most `max`; otherwise throws InputError naming `what`.
uint64_t ParseNumber(std::string_view text, uint64_t max, std::string_view what,
                     NumberKind kind = NumberKind::kCount);

// "`name`: '104' reads two ways, 0x104 or decimal 104 (0x68): write it with 0x", for a bare
// register offset, address or value; `decimal` is its decimal reading.
// When 0x`text` is past `max`, the message says so and names the one reading left.
std::string Ambiguous(std::string_view name, std::string_view text, uint64_t decimal,
                      uint64_t max = UINT64_MAX);
// The message for `text` that is not a number; for kHexValue, bare hex digits ("1f") are
// pointed to their 0x form.
std::string NotANumberText(std::string_view name, std::string_view quoted, std::string_view text,
                           uint64_t max, NumberKind kind);

// True for text written as a JSON number, sign, fraction or exponent included.
bool LooksNumeric(std::string_view text);

// A limit as the field is written: 0xfff for a register offset, address or value, 255 for a
// count.
std::string Limit(uint64_t max, NumberKind kind);

// "`where`: `value` must be a whole number from 0 to `max`", for a value written as a number
// that is negative or has a fraction or an exponent (no range when any 64-bit value is taken).
std::string NotAWholeNumber(std::string_view where, std::string_view value, uint64_t max,
                            NumberKind kind = NumberKind::kCount);
// "`name`: `value` is out of range (at most `max`)", `max` in the form of Limit.
std::string OutOfRange(std::string_view name, std::string_view value, uint64_t max,
                       NumberKind kind = NumberKind::kCount);
// "`name`: `value` is not a number".
std::string NotANumber(std::string_view name, std::string_view value);

}  // namespace earlyio
