// SPDX-License-Identifier: Apache-2.0
#include "tools/input/option_values.h"

#include "tools/vocabulary/config_location.h"
#include "tools/vocabulary/input_error.h"
#include "tools/vocabulary/number.h"
#include "tools/registers/box_names.h"

namespace earlyio {

const char kSizeWanted[] = "a width in bits (8, 16, 32 or 64)";

// Joins the names with commas and a final "and", then picks "is" or "are" by count: {"--box",
// "--fb", "--socket"} gives "--box, --fb and --socket are required (or --batch FILE)", and
// {"--box"} gives "--box is required (or --batch FILE)".
std::string RequiredUnlessBatchMessage(const std::vector<std::string>& missing) {
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
  }
  return names + (missing.size() == 1 ? " is" : " are") + " required (or --batch FILE)";
}

// A kCount row is read by the count rule and every other row by the hexadecimal-value rule, both
// capped at row.max.
uint64_t ReadNumberValue(const OptionRow& row, std::string_view text, std::string_view name) {
  return ParseNumber(text, row.max, name,
                     row.kind == ValueKind::kCount ? NumberKind::kCount : NumberKind::kHexValue);
}

std::string BoxRefusal(std::string_view name, std::string_view quoted) {
  return std::string(name) + ": " + std::string(quoted) +
         " is not a number 0 to 255 or a box type name such as CHA0 or BOX_IIO_PCIE";
}

// Names are tried before numbers, and only a text the number rule cannot read at all reaches the
// box refusal, with its excerpt between `quote` characters.
uint8_t ReadBoxValue(std::string_view text, std::string_view name, char quote) {
  uint8_t box = 0;
  if (ParseBoxType(text, &box)) {
    return box;
  }
  // A number past 255 is refused as every other number past its limit.
  uint64_t number = 0;
  if (ParseTextNumber(text, &number) == TextNumber::kOk) {
    return static_cast<uint8_t>(ParseNumber(text, 0xFF, name));
  }
  std::string quoted(1, quote);
  quoted.append(Excerpt(text)).push_back(quote);
  throw InputError(BoxRefusal(name, quoted));
}

// The code is the base-2 logarithm of the width in bytes: 8 bits gives 0 and 64 gives 3; any other
// width gives no code.
std::optional<uint32_t> SizeCodeOfBits(uint64_t bits) {
  switch (bits) {
    case 8:
      return 0;
    case 16:
      return 1;
    case 32:
      return 2;
    case 64:
      return 3;
    default:
      return std::nullopt;
  }
}

std::string SizeRefusal(std::string_view name, uint64_t bits) {
  // kBytes is indexed by the number read as bytes, kCodes by the number read as a size code; an
  // empty entry is a byte count with no width. Traced: 2 gives "2 bytes is 16, the size code 2 is
  // 32", 4 gives only "4 bytes is 32", 3 gives only "the size code 3 is 64", and 5 or more gives
  // the bare refusal.
  static constexpr const char* kBytes[] = {"", "8", "16", "", "32"};
  static constexpr const char* kCodes[] = {"8", "16", "32", "64"};
  std::string text = std::string(name) + ": " + std::to_string(bits) + " is not " + kSizeWanted;
  std::string readings;
  if (bits < std::size(kBytes) && *kBytes[bits] != '\0') {
    readings = std::to_string(bits) + (bits == 1 ? " byte" : " bytes") + " is " +
               std::string(kBytes[bits]);
  }
  if (bits < std::size(kCodes)) {
    readings += (readings.empty() ? "" : ", ") + std::string("the size code ") +
                std::to_string(bits) + " is " + kCodes[bits];
  }
  return readings.empty() ? text : text + ": " + readings;
}

// A text that is no number gets the fixed wording; a number that is no width goes through
// SizeRefusal. The result is the width itself, not its size code.
uint8_t ReadBitsValue(std::string_view text, std::string_view name) {
  uint64_t bits = 0;
  if (ParseTextNumber(text, &bits) != TextNumber::kOk) {
    throw InputError(std::string(name) + ": '" + Excerpt(text) + "' is not " + kSizeWanted);
  }
  if (!SizeCodeOfBits(bits)) {
    throw InputError(SizeRefusal(name, bits));
  }
  return static_cast<uint8_t>(bits);
}

// Location syntax is checked first and supplies both the segment and the computed offset; a plain
// number is capped at row.max and leaves segment empty.
ConfigOffsetValue ReadConfigOffsetValue(const OptionRow& row, std::string_view text,
                                        std::string_view name) {
  ConfigOffsetValue value;
  if (IsLocationText(text)) {
    ConfigLocation loc = ParseConfigLocation(text, name);
    value.segment = loc.segment;
    value.offset = loc.Offset();
  } else {
    value.offset = static_cast<uint32_t>(ParseNumber(text, row.max, name, NumberKind::kHexValue));
  }
  return value;
}

// Braces are stripped only when both are there, so the braced and bare forms read the same; the
// error quotes the text as written, braces included.
fwimage::Guid ReadGuidValue(std::string_view text, std::string_view name) {
  std::string_view bare = text;
  if (bare.size() >= 2 && bare.front() == '{' && bare.back() == '}') {
    bare = bare.substr(1, bare.size() - 2);
  }
  std::optional<fwimage::Guid> guid = fwimage::Guid::FromText(bare);
  if (!guid) {
    throw InputError(std::string(name) + ": '" + std::string(text) +
                     "' is not a GUID (8-4-4-4-12 hexadecimal digits, braces optional)");
  }
  return *guid;
}

// "index:" is checked first and refuses 0, since volumes count from 1. Any text for which
// ParseTextNumber reports something other than kNotNumber is taken as an offset, so an
// out-of-range number gets ParseNumber's range error; everything else must be a GUID.
fwimage::VolumeRef ReadVolumeValue(std::string_view text, std::string_view name) {
  constexpr std::string_view kIndex = "index:";
  if (text.starts_with(kIndex)) {
    const std::string what = std::string(name) + " index";
    uint64_t n = ParseNumber(text.substr(kIndex.size()), UINT32_MAX, what);
    if (n == 0) {
      throw InputError(what + ": volumes count from 1");
    }
    return fwimage::VolumeRef::Index(n);
  }
  uint64_t offset = 0;
  if (ParseTextNumber(text, &offset, NumberKind::kHexValue) != TextNumber::kNotNumber) {
    return fwimage::VolumeRef::Offset(ParseNumber(text, UINT64_MAX, name, NumberKind::kHexValue));
  }
  return ReadGuidValue(text, name);
}

// Only a single word "true" means the empty list; among other words, "true" is read as a GUID and
// refused.
std::vector<fwimage::Guid> ReadDepexValue(const std::vector<std::string>& words,
                                          std::string_view name) {
  std::vector<fwimage::Guid> guids;
  if (words.size() == 1 && words.front() == "true") {
    return guids;
  }
  for (const std::string& word : words) {
    guids.push_back(ReadGuidValue(word, name));
  }
  return guids;
}

// Every kind but kFlag reads words.front(), so the caller must pass at least one word for those.
// The file, batch, target and text kinds leave the switch and return all words when the row
// gathers, else the first word.
OptionValue ReadOptionWords(const OptionRow& row, const std::vector<std::string>& words,
                            const std::string& name) {
  // A flag given has no words.
  if (row.kind == ValueKind::kFlag) {
    return true;
  }
  const std::string& word = words.front();
  switch (row.kind) {
    case ValueKind::kFlag:
      return true;
    case ValueKind::kCount:
    case ValueKind::kHex:
      return ReadNumberValue(row, word, name);
    case ValueKind::kBox:
      if (row.times == Times::kRepeat) {
        std::vector<uint64_t> boxes;
        for (const std::string& each : words) {
          boxes.push_back(ReadBoxValue(each, name));
        }
        return boxes;
      }
      return uint64_t{ReadBoxValue(word, name)};
    case ValueKind::kBits:
      return uint64_t{ReadBitsValue(word, name)};
    case ValueKind::kConfigOffset:
      return ReadConfigOffsetValue(row, word, name);
    case ValueKind::kGuid:
      return ReadGuidValue(word, name);
    case ValueKind::kVolume:
      return ReadVolumeValue(word, name);
    case ValueKind::kDepex:
      return ReadDepexValue(words, name);
    case ValueKind::kFile:
    case ValueKind::kBatch:
    case ValueKind::kTarget:
    case ValueKind::kText:
      break;
  }
  if (row.times == Times::kGather) {
    return words;
  }
  return word;
}

}  // namespace earlyio
