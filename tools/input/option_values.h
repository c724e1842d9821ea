// SPDX-License-Identifier: Apache-2.0
// Reading an option's value by its kind, the same for the command line and for a batch line's
// key: numbers by the number rule and the option's limit, box types by number or name, access
// widths, configuration offsets. Each reader throws InputError naming `name` (the option, or
// the batch key) and the value as it was written.
#pragma once

#include <stdint.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fwimage/guid.h"
#include "fwimage/insert.h"
#include "tools/vocabulary/option_table.h"

namespace earlyio {

// "--box and --fb are required (or --batch FILE)": the options a request lacks, named in one
// message.
std::string RequiredUnlessBatchMessage(const std::vector<std::string>& missing);

// A number of a kCount or kHex option, at most the option's limit.
uint64_t ReadNumberValue(const OptionRow& row, std::string_view text, std::string_view name);

// What a box option says of a value that is no box type; `quoted` is the value as the message
// shows it ('CHA9' on the command line, "CHA9" in a batch line).
std::string BoxRefusal(std::string_view name, std::string_view quoted);
// A box type by its number (0 to 255) or its name; a refused value is shown between `quote`s.
uint8_t ReadBoxValue(std::string_view text, std::string_view name, char quote = '\'');

// The CSR record's size code (0 to 3) of an access width of 8, 16, 32 or 64 bits.
std::optional<uint32_t> SizeCodeOfBits(uint64_t bits);
// Why `bits` is no access width; a number a user may have meant in bytes or as the record's
// size code gets both readings.
std::string SizeRefusal(std::string_view name, uint64_t bits);
// "a width in bits (8, 16, 32 or 64)": what a size must be.
extern const char kSizeWanted[];
// An access width in bits: 8, 16, 32 or 64.
uint8_t ReadBitsValue(std::string_view text, std::string_view name);

// A configuration offset written as a number or as a location [SSSS:]BB:DD.F[+REG].
struct ConfigOffsetValue {
  uint32_t offset = 0;
  std::optional<uint32_t> segment;  // a location's SSSS:
};
ConfigOffsetValue ReadConfigOffsetValue(const OptionRow& row, std::string_view text,
                                        std::string_view name);

// A GUID, 8-4-4-4-12 hexadecimal digits, braces optional.
fwimage::Guid ReadGuidValue(std::string_view text, std::string_view name);

// A volume: its name GUID, its offset in the image, or "index:N" (from 1, as `image list`
// counts).
fwimage::VolumeRef ReadVolumeValue(std::string_view text, std::string_view name);

// A dependency expression: "true" alone, or the PPI GUIDs that must all be there (none: true).
std::vector<fwimage::Guid> ReadDepexValue(const std::vector<std::string>& words,
                                          std::string_view name);

// One option's value, as its kind reads it: a flag, a number (a box type, a width), a word
// (a file, a text, a target), words, numbers (a repeated box filter), a configuration offset, a
// GUID, a volume, GUIDs.
using OptionValue =
    std::variant<bool, uint64_t, std::string, std::vector<std::string>, std::vector<uint64_t>,
                 ConfigOffsetValue, fwimage::Guid, fwimage::VolumeRef, std::vector<fwimage::Guid>>;

// The words given for `row` on the command line, read by its kind; throws InputError.
OptionValue ReadOptionWords(const OptionRow& row, const std::vector<std::string>& words,
                            const std::string& name);

// The values of the options one command line gave, by option: what a subcommand's options are
// made of.
class OptionValues {
 public:
  void Set(OptionId id, OptionValue value) { values_[Index(id)] = std::move(value); }
  bool Has(OptionId id) const { return values_[Index(id)].has_value(); }
  // The value as the kind reads it, or nothing when the option was not given.
  template <typename T>
  std::optional<T> Get(OptionId id) const {
    const std::optional<OptionValue>& value = values_[Index(id)];
    return value ? std::optional<T>(std::get<T>(*value)) : std::nullopt;
  }
  // A number, in the width the subcommand keeps it in (the row's limit fits it).
  template <typename T>
  std::optional<T> Number(OptionId id) const {
    const std::optional<uint64_t> n = Get<uint64_t>(id);
    return n ? std::optional<T>(static_cast<T>(*n)) : std::nullopt;
  }
  template <typename T>
  std::vector<T> Numbers(OptionId id) const {
    std::vector<T> numbers;
    for (uint64_t n : Get<std::vector<uint64_t>>(id).value_or(std::vector<uint64_t>{})) {
      numbers.push_back(static_cast<T>(n));
    }
    return numbers;
  }
  bool Flag(OptionId id) const { return Get<bool>(id).value_or(false); }
  std::string Text(OptionId id) const { return Get<std::string>(id).value_or(""); }

 private:
  static size_t Index(OptionId id) { return static_cast<size_t>(id); }
  std::array<std::optional<OptionValue>, static_cast<size_t>(OptionId::kCount)> values_;
};

}  // namespace earlyio
