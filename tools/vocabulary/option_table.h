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
};

enum class OptionId : uint8_t {
  kBoard,
  kTrace,
  kBootJson,
  kTopology,
  kQuiet,
  kBox,
  kInstance,
  kFb,
  kSocket,
  kCsrOffset,
  kSize,
  kReserved,
  kCsrWord,       // a batch line's raw CsrOffset word
  kLocationWord,  // a batch line's raw location word
  kCsrBatch,
  kCsrJson,
  kSegment,
  kPcieOffset,
  kNoHost,
  kHost,  // a batch line's host (the opposite of --no-host)
  kPcieBatch,
  kPcieJson,
  kSocketFilter,
  kBoxFilter,
  kMapJson,
  kWhereisTarget,
  kWhereisJson,
  kImageIn,
  kImageInsertIn,
  kImageListJson,
  kVolume,
  kFfsFiles,
  kApriori,
  kAnyMachine,
  kInsertJson,
  kOutputImage,
  kPe32In,
  kGuid,
  kName,
  kDepex,
  kVersionText,
  kOutputFfs,
  kElfIn,
  kOutputPe32,
  kDecodeList,
  kDecodeJson,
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
};

extern const OptionRow kOptionTable[static_cast<size_t>(OptionId::kCount)];

inline const OptionRow& Option(OptionId id) {
  return kOptionTable[static_cast<size_t>(id)];
}

// The option's name as messages give it: its long name ("--output" for "-o,--output"), a
// positional's own name ("IMAGE"), or a batch-only key ("csr_offset").
std::string OptionName(const OptionRow& row);

// What the help writes after the option: FILE, BOX, BITS, N, ADDRESS, GUID, TEXT, ...; "" for a
// flag.
const char* Placeholder(ValueKind kind);

}  // namespace earlyio
