// SPDX-License-Identifier: Apache-2.0
// A batch line's request: its keys are the batch keys of the option table's rows of one
// subcommand, each read by its row's kind and limit as the option reads it, without allocating;
// only a failure builds its message.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include <simdjson.h>

#include "tools/vocabulary/option_table.h"

namespace earlyio {

struct BatchRequest {
  uint64_t given = 0;                                           // a bit for each OptionId given
  uint64_t number[static_cast<size_t>(OptionId::kCount)] = {};  // a flag is 0 or 1
  std::optional<uint32_t> location_segment;  // the SSSS: of a configuration offset's location

  bool Has(OptionId id) const { return (given & Bit(id)) != 0; }
  uint64_t Number(OptionId id) const { return number[static_cast<size_t>(id)]; }
  static constexpr uint64_t Bit(OptionId id) { return uint64_t{1} << static_cast<unsigned>(id); }
};
static_assert(static_cast<size_t>(OptionId::kCount) <= 64, "one bit an option in `given`");

// Reads every key of `object` into *request (cleared first): a key no row of `subcommand` has,
// a key given twice or a value its kind refuses sets *error and returns false.
bool ReadBatchRequest(simdjson::ondemand::object& object, uint16_t subcommand,
                      BatchRequest* request, std::string* error);

}  // namespace earlyio
