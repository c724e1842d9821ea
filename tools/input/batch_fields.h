// Fields of batch request lines, read from the parser's values without allocating; only a
// failure builds its message.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include <simdjson.h>

namespace earlyio {

enum class TextNumber { kOk, kNotNumber, kTooLarge };

// A decimal or "0x" hexadecimal number held in text.
TextNumber ParseTextNumber(std::string_view text, uint64_t* value);

// A field's value: a JSON unsigned integer, or a decimal or "0x" string, at most `max`.
// On failure, *error names the field and the value.
bool ReadNumberField(simdjson::ondemand::value value, std::string_view name, uint64_t max,
                     uint64_t* out, std::string* error);

bool ReadBoolField(simdjson::ondemand::value value, std::string_view name, bool* out,
                   std::string* error);

// The CSR record's size field: the code 0 to 3, or 8, 16, 32 or 64 bits.
bool SizeCode(uint64_t size, uint32_t* code);

// Message helpers shared by the command line and batch lines.
std::string OutOfRange(std::string_view name, std::string_view value, uint64_t max);
std::string NotANumber(std::string_view name, std::string_view value);

}  // namespace earlyio
