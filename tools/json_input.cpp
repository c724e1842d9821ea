/*
 * Reads a JSON value as a bounded unsigned number, from a JSON unsigned integer or from a string
 * given to ParseNumber.
 */
#include "tools/json_input.h"

#include "tools/input_error.h"

namespace earlyio {

uint64_t JsonNumber(const nlohmann::json& value, uint64_t max, const std::string& where) {
  // Negative and fractional JSON numbers are not unsigned and end as "not a number".
  if (value.is_number_unsigned()) {
    uint64_t n = value.get<uint64_t>();
    if (n > max) {
      throw InputError(where + ": " + std::to_string(n) + " is out of range (at most " +
                       std::to_string(max) + ")");
    }
    return n;
  }
  if (value.is_string()) {
    return ParseNumber(value.get<std::string>(), max, where);
  }
  throw InputError(where + ": " + value.dump() + " is not a number");
}

}  // namespace earlyio
