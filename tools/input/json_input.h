// SPDX-License-Identifier: Apache-2.0
// Reading the command-line program's JSON input files.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/vocabulary/number.h"

namespace earlyio {

// Board and topology files nest three levels; deeper input is refused before it is parsed.
constexpr int kMaxJsonDepth = 8;

// The file's JSON document. A raw NUL byte, nesting deeper than kMaxJsonDepth, a key given
// twice in one object and a syntax error are InputErrors naming the file and the line and
// column or the key. `top_keys`, when given, receives the top object's keys in the file's order
// (the document itself keeps them sorted).
nlohmann::json ParseJsonFile(const std::string& text, const std::string& path,
                             std::vector<std::string>* top_keys = nullptr);

// An InputError from reading a file's values ("FILE: cpu.cf8: ...", "FILE: segment_base[1][0]:
// ..."), with the line and column of the value its key path names added at the end (of the key,
// for an unknown key); a key given twice already has its own, and others come back as they are.
// `text` is the file's text, `name` as InputName gives it.
std::string WithValuePosition(const std::string& message, const std::string& text,
                              const std::string& name);

// "; did you mean cache_enable?" for a key a typo away from one of `names`, else "".
std::string DidYouMean(std::string_view key, const std::vector<std::string_view>& names);
inline std::string DidYouMean(std::string_view key, std::initializer_list<std::string_view> names) {
  return DidYouMean(key, std::vector<std::string_view>(names));
}

// A value as messages show it: its JSON text, cut to an excerpt.
std::string Shown(const nlohmann::json& value);

// A value given as a JSON number or a decimal/"0x" string, within `max`; `where` names the file
// and the key in the InputError.
uint64_t JsonNumber(const nlohmann::json& value, uint64_t max, const std::string& where,
                    NumberKind kind = NumberKind::kCount);

}  // namespace earlyio
