// SPDX-License-Identifier: Apache-2.0
// Fields of batch request lines, read from the parser's values without allocating; only a
// failure builds its message.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include <simdjson.h>

#include "tools/vocabulary/number.h"

namespace earlyio {

// A field's value: a JSON unsigned integer, or a decimal or "0x" string, at most `max`.
// On failure, *error names the field and the value.
bool ReadNumberField(simdjson::ondemand::value value, std::string_view name, uint64_t max,
                     uint64_t* out, std::string* error, NumberKind kind = NumberKind::kCount);

// The same for a string field's text.
bool ReadNumberText(std::string_view text, std::string_view name, uint64_t max, uint64_t* out,
                    std::string* error, NumberKind kind = NumberKind::kCount);

bool ReadBoolField(simdjson::ondemand::value value, std::string_view name, bool* out,
                   std::string* error);

}  // namespace earlyio
