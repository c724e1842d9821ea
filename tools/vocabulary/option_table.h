// SPDX-License-Identifier: Apache-2.0
// Every option of `earlyio`, written once: its names, the kind of value it takes, the value's
// limit and its help. The command line, the keys of the batch lines, the help, the man page and
// the bash completion all read it, so that one option is spelled, limited and explained the same
// way wherever it is taken.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace earlyio {

// What an option's value is: how it is read, what the help calls it, what completes it.
enum class ValueKind : uint8_t {
  kFlag,          // no value
  kCount,         // a count or index: decimal or 0x
  kHex,           // a register offset, address or value: 0x, or a bare 0 to 9
  kBox,           // a box type: a number or its name
  kBits,          // an access width in bits: 8, 16, 32 or 64
  kConfigOffset,  // a configuration offset: a number, or [SSSS:]BB:DD.F[+REG]
  kTarget,        // a flat address or a location [SSSS:]BB:DD.F[+REG]
  kFile,          // a path; '-' for standard input or output
  kGuid,          // a GUID, braces optional
  kVolume,        // a volume: a name GUID, an offset in the image, or index:N
  kDepex,         // 'true', or PPI GUIDs
  kText,          // free text
  kBatch,         // a JSON-lines file of requests; '-' for standard input
};

// The subcommands, one bit each, as a row names those that take it.
namespace subcommand {
constexpr uint16_t kBoot = 1u << 0;
constexpr uint16_t kCsr = 1u << 1;
constexpr uint16_t kPcie = 1u << 2;
constexpr uint16_t kMap = 1u << 3;
constexpr uint16_t kWhereis = 1u << 4;
constexpr uint16_t kImageList = 1u << 5;
constexpr uint16_t kImageInsert = 1u << 6;
constexpr uint16_t kImageFfs = 1u << 7;
constexpr uint16_t kImagePe32 = 1u << 8;
constexpr uint16_t kDecode = 1u << 9;
}  // namespace subcommand

// The subcommand of a bit as the command line names it ("image list"), or nullptr.
const char* SubcommandPath(uint16_t bit);

// Whether a subcommand must be given an option.
enum class Need : uint8_t {
  kOptional,
  kRequired,
  kUnlessBatch,  // required, unless the subcommand's --batch is given
};

enum class OptionId : uint8_t {
#define OPTION(id, ...) k##id,
#include "tools/vocabulary/options.def"
#undef OPTION
  kCount,
};

// How often an option may be given.
enum class Times : uint8_t {
  kOnce,
  kRepeat,  // again and again, one value each time
  kGather,  // again and again, each time taking the words up to the next option
};

struct OptionRow {
  OptionId id;
  // As the command line writes them: "--box", "-o,--output", or a positional's name ("IMAGE");
  // nullptr for a key that only batch lines take.
  const char* names;
  ValueKind kind;
  uint64_t max;      // the largest number a number kind takes
  const char* help;  // for the help, the man page and the batch's messages
  // The key of a batch line that takes the same value, or "". A view, so that a batch compares
  // a line's keys with it without measuring it each time.
  std::string_view key;
  Times times;
  uint16_t subcommands;  // bits of subcommand::
  Need need;
  bool with_batch;  // may be given beside --batch
};

extern const OptionRow kOptionTable[static_cast<size_t>(OptionId::kCount)];

inline const OptionRow& Option(OptionId id) {
  return kOptionTable[static_cast<size_t>(id)];
}

// The row of `subcommand` (a path, "csr", "image list") whose name (as OptionName gives it) is
// `name`; nullptr when it has none.
const OptionRow* FindOption(std::string_view subcommand, std::string_view name);

// The option's name as messages give it: its long name ("--output" for "-o,--output"), a
// positional's own name ("IMAGE"), or a batch-only key ("csr_offset").
std::string OptionName(const OptionRow& row);

// What the help writes after the option: FILE, BOX, BITS, N, ADDRESS, GUID, TEXT, ...; "" for a
// flag.
const char* Placeholder(ValueKind kind);

}  // namespace earlyio
