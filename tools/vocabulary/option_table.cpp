// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/option_table.h"

#include "common/register_layouts.h"

namespace earlyio {

namespace {

// Short names in scope where the OPTION lines of options.def are expanded below.
constexpr uint64_t kByte = 0xFF;
constexpr uint64_t kWord = 0xFFFFFFFF;
constexpr uint64_t kNone = 0;

constexpr ValueKind kFlag = ValueKind::kFlag;
constexpr ValueKind kCount = ValueKind::kCount;
constexpr ValueKind kHex = ValueKind::kHex;
constexpr ValueKind kFile = ValueKind::kFile;
constexpr ValueKind kBatch = ValueKind::kBatch;
constexpr Times kOnce = Times::kOnce;
using namespace subcommand;

constexpr const char kTopologyHelp[] =
    "JSON topology file: cpu_type, instance_group_size, socket_present_map, fpga_present_map, "
    "stack_bus, segment_base, cache_enable, pcie_base, segment_table (default: two sockets, "
    "configuration base 0x80000000, cache enabled)";

// Each subcommand names its own warnings in place of this (application.cpp).
constexpr const char kQuietHelp[] = "No warning lines on stderr";
constexpr const char kSocketFilterHelp[] =
    "Only this socket, 0 to 255 (default: every socket of the CPU and FPGA present maps)";
constexpr const char kBoxFilterHelp[] =
    "Only this box type (a name or a number 0 to 255; repeat for more)";
constexpr const char kCsrBatchHelp[] =
    "JSON-lines file ('-' for standard input): one request a line, "
    "{\"box\": \"CHA0\", \"instance\": 3, \"fb\": 1, \"socket\": 0, \"offset\": "
    "\"0x104\", \"size\": 32, \"reserved\": 0} (size and reserved optional) or "
    "{\"csr_offset\": \"0x00014104\", \"location\": \"0x00000003\"}; one JSON "
    "line out per line in, {CsrAnswer} or {\"error\"}. The lines share one host block, so the "
    "cache carries over. Exit status {BadInput} if a line was not understood, else {FatalStop} "
    "if a request ended in fatal stops";
constexpr const char kPcieBatchHelp[] =
    "JSON-lines file ('-' for standard input): one request a line, "
    "{\"segment\": 1, \"offset\": \"0x000f8080\", \"host\": true} (segment "
    "optional, default 0; host optional, default true; the offset also as "
    "\"00:1f.0+80\"); one line out per line in, {PcieAnswer} or {\"error\": \"...\"}; blank "
    "lines are skipped. The lines share the PCD tables. Exit status {BadInput} if a line was not "
    "understood";
constexpr const char kJsonLineHelp[] = "Write the answer as one JSON line, as a batch would";
constexpr const char kDecodeJsonHelp[] = "Write one JSON object instead of the text";

}  // namespace

// In the order of OptionId; ValidTable below holds it to that.
constexpr OptionRow kOptionTable[static_cast<size_t>(OptionId::kCount)] = {
#define OPTION(id, names, kind, max, help, key, times, subcommands, need, with_batch) \
  {OptionId::k##id, names, kind, max, help, key, times, subcommands, need, with_batch},
#include "tools/vocabulary/options.def"
#undef OPTION
};

namespace {

// Checks at compile time that row i carries OptionId i; a row out of order fails, and so does a
// row left out, since the value-initialized row left at the end has id 0.
constexpr bool ValidTable() {
  for (size_t i = 0; i < static_cast<size_t>(OptionId::kCount); ++i) {
    if (static_cast<size_t>(kOptionTable[i].id) != i) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string OptionName(const OptionRow& row) {
  // Placed in a function this file compiles, so a table out of order stops the build here.
  static_assert(ValidTable(), "kOptionTable follows OptionId");
  // A row with no names is known by its key alone.
  if (row.names == nullptr) {
    return std::string(row.key);
  }
  std::string_view names = row.names;
  // With several comma-separated names, the last one is the name: "a,b" gives "b".
  const size_t comma = names.rfind(',');
  if (comma != std::string_view::npos) {
    names.remove_prefix(comma + 1);
  }
  return std::string(names);
}

const char* SubcommandPath(uint16_t bit) {
  // Each path stands for one bit of an OptionRow's subcommands mask; a bit not listed gives
  // nullptr.
  static constexpr struct {
    uint16_t bit;
    const char* path;
  } kPaths[] = {{kBoot, "boot"},
                {kCsr, "csr"},
                {kPcie, "pcie"},
                {kMap, "map"},
                {kWhereis, "whereis"},
                {kImageList, "image list"},
                {kImageInsert, "image insert"},
                {kImageFfs, "image ffs"},
                {kImagePe32, "image pe32"},
                {kDecode, "decode"}};
  for (const auto& p : kPaths) {
    if (p.bit == bit) {
      return p.path;
    }
  }
  return nullptr;
}

const OptionRow* FindOption(std::string_view subcommand, std::string_view name) {
  for (const OptionRow& row : kOptionTable) {
    // Every bit of the row's 16-bit mask is tried in turn; the loop ends when the shift pushes the
    // bit out and it becomes 0.
    for (uint16_t bit = 1; bit != 0; bit = static_cast<uint16_t>(bit << 1)) {
      const char* path = (row.subcommands & bit) != 0 ? SubcommandPath(bit) : nullptr;
      // The first row, in OptionId order, that lists the subcommand and whose OptionName equals
      // `name` is returned; only the last of a row's comma-separated names can match.
      if (path != nullptr && subcommand == path && OptionName(row) == name) {
        return &row;
      }
    }
  }
  // nullptr when no row of that subcommand has the name, an unknown subcommand path included.
  return nullptr;
}

// The word that stands for an option's value; a flag takes none, and counts, hex values and
// configuration offsets all show N.
const char* Placeholder(ValueKind kind) {
  switch (kind) {
    case ValueKind::kFlag:
      return "";
    case ValueKind::kBox:
      return "BOX";
    case ValueKind::kBits:
      return "BITS";
    case ValueKind::kFile:
    case ValueKind::kBatch:
      return "FILE";
    case ValueKind::kGuid:
    case ValueKind::kVolume:
      return "GUID";
    case ValueKind::kDepex:
      return "true|GUID";
    case ValueKind::kText:
      return "TEXT";
    case ValueKind::kTarget:
      return "ADDRESS";
    case ValueKind::kCount:
    case ValueKind::kHex:
    case ValueKind::kConfigOffset:
      return "N";
  }
  // Reached only for a value outside the enumerators, which then also shows N.
  return "N";
}

}  // namespace earlyio
