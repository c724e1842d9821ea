// SPDX-License-Identifier: Apache-2.0
#include "tools/input/batch_request.h"

#include <string_view>
#include <vector>

#include "tools/input/batch_fields.h"
#include "tools/vocabulary/config_location.h"
#include "tools/input/json_input.h"
#include "tools/input/option_values.h"
#include "tools/vocabulary/input_error.h"

namespace earlyio {

namespace {

// Rows are scanned in table order, and the first row whose subcommand bits overlap the mask and
// whose key matches wins. Rows with an empty key never match, so an option without a batch key
// cannot be given in a line.
const OptionRow* KeyRow(std::string_view key, uint16_t subcommand) {
  for (const OptionRow& row : kOptionTable) {
    if ((row.subcommands & subcommand) != 0 && !row.key.empty() && row.key == key) {
      return &row;
    }
  }
  return nullptr;
}

// These are the same keys KeyRow accepts for this mask, in table order; they are offered to
// DidYouMean for an unknown key.
std::vector<std::string_view> KeyNames(uint16_t subcommand) {
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptionTable) {
    if ((row.subcommands & subcommand) != 0 && !row.key.empty()) {
      names.push_back(row.key);
    }
  }
  return names;
}

// A value whose type cannot be read counts as not a string. The caller then hands it to
// ReadNumberField, which reports it as malformed.
bool IsString(simdjson::ondemand::value value) {
  simdjson::ondemand::json_type type;
  return value.type().get(type) == simdjson::SUCCESS &&
         type == simdjson::ondemand::json_type::string;
}

// A box type: a name or number as a string, or a JSON number.
bool ReadBox(simdjson::ondemand::value value, const OptionRow& row, uint64_t* box,
             std::string* error) {
  std::string_view text;
  // A string is read as a box name or number by ReadBoxValue, which throws InputError; its message
  // becomes the error. A value that is not a string must be a JSON number within row.max.
  if (IsString(value) && value.get_string().get(text) == simdjson::SUCCESS) {
    try {
      *box = ReadBoxValue(text, row.key, '"');
      return true;
    } catch (const InputError& e) {
      *error = e.what();
      return false;
    }
  }
  return ReadNumberField(value, row.key, row.max, box, error);
}

// A width in bits; one that is no whole number is no width either: say which widths there are.
bool ReadBits(simdjson::ondemand::value value, const OptionRow& row, uint64_t* bits,
              std::string* error) {
  // The limit is UINT64_MAX, so any whole number passes here; no range is checked in this
  // function.
  if (ReadNumberField(value, row.key, UINT64_MAX, bits, error)) {
    return true;
  }
  constexpr std::string_view kNotWhole = " must be a whole number";
  // The "must be a whole number" ending is swapped for " is not " followed by kSizeWanted. Any
  // other message is left as it is.
  if (error->ends_with(kNotWhole)) {
    error->replace(error->size() - kNotWhole.size(), kNotWhole.size(),
                   std::string(" is not ") + kSizeWanted);
  }
  return false;
}

// A configuration offset: a JSON number, or text as on the command line.
bool ReadConfigOffset(simdjson::ondemand::value value, const OptionRow& row, uint64_t* offset,
                      std::optional<uint32_t>* segment, std::string* error) {
  std::string_view text;
  // A JSON number is read as a hex-kind value against row.max.
  if (!IsString(value)) {
    return ReadNumberField(value, row.key, row.max, offset, error, NumberKind::kHexValue);
  }
  if (value.get_string().get(text) != simdjson::SUCCESS) {
    *error = std::string(row.key) + ": malformed string";
    return false;
  }
  // Text decides its own form: a plain number goes through ReadNumberText. Location text goes
  // through ReadConfigOffsetValue, which can also set the request's segment.
  if (!IsLocationText(text)) {
    return ReadNumberText(text, row.key, row.max, offset, error, NumberKind::kHexValue);
  }
  try {
    const ConfigOffsetValue read = ReadConfigOffsetValue(row, text, row.key);
    *offset = read.offset;
    *segment = read.segment;
    return true;
  } catch (const InputError& e) {
    *error = e.what();
    return false;
  }
}

bool ReadValue(simdjson::ondemand::value value, const OptionRow& row, BatchRequest* request,
               std::string* error) {
  // Every kind writes into the number slot indexed by the row's id, flags included.
  uint64_t* number = &request->number[static_cast<size_t>(row.id)];
  switch (row.kind) {
    case ValueKind::kBox:
      return ReadBox(value, row, number, error);
    case ValueKind::kBits:
      return ReadBits(value, row, number, error);
    case ValueKind::kConfigOffset:
      return ReadConfigOffset(value, row, number, &request->location_segment, error);
    case ValueKind::kFlag: {
      bool flag = false;
      const bool ok = ReadBoolField(value, row.key, &flag, error);
      *number = flag ? 1 : 0;
      return ok;
    }
    default:
      return ReadNumberField(
          value, row.key, row.max, number, error,
          row.kind == ValueKind::kHex ? NumberKind::kHexValue : NumberKind::kCount);
  }
}

}  // namespace

bool ReadBatchRequest(simdjson::ondemand::object& object, uint16_t subcommand,
                      BatchRequest* request, std::string* error) {
  // Only given and location_segment are reset, so a request reused across lines carries nothing
  // over. The number slots keep old values, and only the bits in given tell which slots this line
  // set.
  request->given = 0;
  request->location_segment.reset();
  for (auto field : object) {
    std::string_view key;
    // A key that cannot be read means the line is not a well-formed object.
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) {
      *error = "not a JSON object";
      return false;
    }
    const OptionRow* row = KeyRow(key, subcommand);
    if (row == nullptr) {
      *error = Excerpt(key) + ": unknown key" + DidYouMean(key, KeyNames(subcommand));
      return false;
    }
    // A key is caught as duplicate through its bit in given. The bit is set before its value is
    // read, so a key with a bad value is still marked as given.
    if (request->Has(row->id)) {
      *error = Excerpt(key) + ": given twice";
      return false;
    }
    request->given |= BatchRequest::Bit(row->id);
    // The first field that fails ends the line, and the fields after it are not read.
    if (!ReadValue(field.value(), *row, request, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace earlyio
