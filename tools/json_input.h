// Reading the command-line program's JSON input files.
#pragma once

#include <stdint.h>

#include <string>

#include <nlohmann/json.hpp>

namespace earlyio {

// A value given as a JSON number or a decimal/"0x" string, within `max`; `where` names the file
// and the key in the InputError.
uint64_t JsonNumber(const nlohmann::json& value, uint64_t max, const std::string& where);

}  // namespace earlyio
