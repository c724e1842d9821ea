// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/option_table.h"

#include "common/register_layouts.h"
#include "tools/input/topology_option.h"

namespace earlyio {

namespace {

// These fill a row's fourth column, which matches the top of the range its help states: kByte for
// "0 to 255", kWord for "up to 0xffffffff". Rows for files, flags and names, which take no number,
// use kNone.
constexpr uint64_t kByte = 0xFF;
constexpr uint64_t kWord = 0xFFFFFFFF;
constexpr uint64_t kNone = 0;

// Short names for the kinds and times most rows use. Kinds used by only a few rows, such as
// ValueKind::kBits or kTarget, are written out in full.
constexpr ValueKind kFlag = ValueKind::kFlag;
constexpr ValueKind kCount = ValueKind::kCount;
constexpr ValueKind kHex = ValueKind::kHex;
constexpr ValueKind kFile = ValueKind::kFile;
constexpr Times kOnce = Times::kOnce;

// Each subcommand names its own warnings in place of this (application.cpp).
constexpr const char kQuietHelp[] = "No warning lines on stderr";
// Help of the map filter row, whose key is empty, unlike the request's --socket row, whose key is
// "socket". It has the same range, kByte.
constexpr const char kSocketFilterHelp[] =
    "Only this socket, 0 to 255 (default: every socket of the CPU and FPGA present maps)";
// Its row is Times::kRepeat, so this --box may be given more than once, while the request's --box
// row is kOnce.
constexpr const char kBoxFilterHelp[] =
    "Only this box type (a name or a number 0 to 255; repeat for more)";
// Help of the csr --batch row. The keys it names match the key column of the box, instance, fb,
// socket, offset, size and reserved rows. It also names csr_offset and location, the keys of the
// two rows that have no option names and so exist only in a batch line.
constexpr const char kCsrBatchHelp[] =
    "JSON-lines file ('-' for standard input): one request a line, "
    "{\"box\": \"CHA0\", \"instance\": 3, \"fb\": 1, \"socket\": 0, \"offset\": "
    "\"0x104\", \"size\": 32, \"reserved\": 0} (size and reserved optional) or "
    "{\"csr_offset\": \"0x00014104\", \"location\": \"0x00000003\"}; one JSON "
    "line out per line in, {\"address\", \"address_hex\", \"attribute\", \"cache_hit\", \"bus\", "
    "\"device\", \"function\", \"segment\" (on a miss), \"fatal\"} or "
    "{\"error\"}. The lines share one host block, so the cache carries over. "
    "Exit status 2 if a line was not understood, else 3 if a request ended in "
    "fatal stops";
// Help of the pcie --batch row. Its segment and offset keys match the key column of the --segment
// and pcie --offset rows. "host" is the key of the nameless kHost row, since --no-host has an
// empty key.
constexpr const char kPcieBatchHelp[] =
    "JSON-lines file ('-' for standard input): one request a line, "
    "{\"segment\": 1, \"offset\": \"0x000f8080\", \"host\": true} (segment "
    "optional, default 0; host optional, default true; the offset also as "
    "\"00:1f.0+80\"); one line out per line in, {\"address\", \"address_hex\", "
    "\"segment\", \"base\", \"base_hex\", \"base_from\", \"fallback\"} or "
    "{\"error\": \"...\"}; blank lines are skipped. The lines share the PCD "
    "tables. Exit status 2 if a line was not understood";
// Shared by the csr and pcie --json rows. The same names, --json, --offset, --box, --socket and
// --batch, recur under different ids, so a row is told apart by its id.
constexpr const char kJsonLineHelp[] = "Write the answer as one JSON line, as a batch would";
constexpr const char kDecodeJsonHelp[] = "Write one JSON object instead of the text";

using Id = OptionId;

}  // namespace

// In the order of OptionId; ValidTable below holds it to that.
constexpr OptionRow kOptionTable[static_cast<size_t>(OptionId::kCount)] = {
    {Id::kBoard, "--board", kFile, kNone,
     "JSON file with the board's initial state (default: every register 0)", "", kOnce},
    {Id::kTrace, "--trace", kFlag, kNone,
     "Show every port access, memory access and interrupt disable/enable, in order", "", kOnce},
    {Id::kBootJson, "--json", kFlag, kNone, "Write one JSON document instead of the report", "",
     kOnce},
    {Id::kTopology, "--topology", kFile, kNone, kTopologyHelp, "", kOnce},
    {Id::kQuiet, "--quiet", kFlag, kNone, kQuietHelp, "", kOnce},
    {Id::kBox, "--box", ValueKind::kBox, kByte,
     "Box type: a number 0 to 255 or its name, any case, BOX_ optional", "box", kOnce},
    {Id::kInstance, "--instance", kCount, kByte, "Box instance, 0 to 255", "instance", kOnce},
    {Id::kFb, "--fb", kCount, kByte, "Functional block, 0 to 255", "fb", kOnce},
    {Id::kSocket, "--socket", kCount, kByte, "Socket, 0 to 255 (also the segment)", "socket",
     kOnce},
    {Id::kCsrOffset, "--offset", kHex, regfield::csr::kOffset.Max(),
     "Register offset, 0 to 0xfff (0x104; a bare 104 is refused)", "offset", kOnce},
    {Id::kSize, "--size", ValueKind::kBits, 64,
     "Access width in bits: 8, 16, 32 or 64 (default 32)", "size", kOnce},
    {Id::kReserved, "--reserved", kHex, 0xFFFF,
     "The record's Reserved half-word, 0 to 0xffff (default 0); it is part of the cache key",
     "reserved", kOnce},
    {Id::kCsrWord, nullptr, kHex, kWord, "The record's CsrOffset word", "csr_offset", kOnce},
    {Id::kLocationWord, nullptr, kHex, kWord, "The record's location word", "location", kOnce},
    {Id::kCsrBatch, "--batch", kFile, kNone, kCsrBatchHelp, "", kOnce},
    {Id::kCsrJson, "--json", kFlag, kNone, kJsonLineHelp, "", kOnce},
    {Id::kSegment, "--segment", kCount, 0xFFFF,
     "Segment, 0 to 65535 (or 0xffff); default: the one --offset names as SSSS:, else 0", "segment",
     kOnce},
    {Id::kPcieOffset, "--offset", ValueKind::kConfigOffset, kWord,
     "Configuration offset: a location [SSSS:]BB:DD.F+REG as lspci and setpci write it "
     "(00:1f.0+80), or the number bus << 20 | device << 15 | function << 12 | register with "
     "0x, up to 0xffffffff (bits 31:28 are ignored, with a warning)",
     "offset", kOnce},
    {Id::kNoHost, "--no-host", kFlag, kNone,
     "The record names no host block: the base comes from the PCD segment table when its "
     "Length is not 0, else from the module's built-in table",
     "", kOnce},
    {Id::kHost, nullptr, kFlag, kNone, "Whether the record names the host block (default true)",
     "host", kOnce},
    {Id::kPcieBatch, "--batch", kFile, kNone, kPcieBatchHelp, "", kOnce},
    {Id::kPcieJson, "--json", kFlag, kNone, kJsonLineHelp, "", kOnce},
    {Id::kSocketFilter, "--socket", kCount, kByte, kSocketFilterHelp, "", kOnce},
    {Id::kBoxFilter, "--box", ValueKind::kBox, kByte, kBoxFilterHelp, "", Times::kRepeat},
    {Id::kMapJson, "--json", kFlag, kNone,
     "Write a JSON list, one object per entry: socket, box, box_type, instance, fb, bus, device, "
     "function, segment, page, page_hex, location, refused, shared_with",
     "", kOnce},
    {Id::kWhereisTarget, "target", ValueKind::kTarget, kWord,
     "A flat address (0x81043104) or a location [SSSS:]BB:DD.F in hex as lspci writes it, "
     "optionally with +REG (10:08.3+104 is register 0x104)",
     "", kOnce},
    {Id::kWhereisJson, "--json", kFlag, kNone,
     "Write a JSON list, one object per box type, instance, functional block and socket: box "
     "(the box type's name), box_type (its number), instance, fb, socket, offset, address, "
     "address_hex",
     "", kOnce},
    {Id::kImageIn, "IMAGE", kFile, kNone, "Flash image or FFS file ('-': standard input)", "",
     kOnce},
    {Id::kImageInsertIn, "IMAGE", kFile, kNone, "Flash image ('-': standard input)", "", kOnce},
    {Id::kImageListJson, "--json", kFlag, kNone,
     "One JSON object: volumes, files, sections, faults", "", kOnce},
    {Id::kVolume, "--volume", ValueKind::kVolume, kNone,
     "The volume: its name GUID (braces optional), its offset in the image (a top-level "
     "volume), or index:N as `image list` shows it",
     "", kOnce},
    {Id::kFfsFiles, "--file", kFile, kNone, "FFS files, in order ('-': standard input)", "",
     Times::kGather},
    {Id::kApriori, "--apriori", kFlag, kNone,
     "Also append the files' names to the volume's apriori file (PEIMs to the PEI one, drivers "
     "to the DXE one)",
     "", kOnce},
    {Id::kAnyMachine, "--any-machine", kFlag, kNone,
     "Insert PE32 and TE images whose machine differs from that of the core that runs them (the "
     "volume's PEI core, else the image's SEC)",
     "", kOnce},
    {Id::kInsertJson, "--json", kFlag, kNone, "Say where the files went as one JSON object", "",
     kOnce},
    {Id::kOutputImage, "-o,--output", kFile, kNone,
     "The new image ('-': standard output, when it is not a terminal)", "", kOnce},
    {Id::kPe32In, "--pe32", kFile, kNone, "The PE32 image ('-': standard input)", "", kOnce},
    {Id::kGuid, "--guid", ValueKind::kGuid, kNone, "The file's name GUID (braces optional)", "",
     kOnce},
    {Id::kName, "--name", ValueKind::kText, kNone, "The user-interface name", "", kOnce},
    {Id::kDepex, "--depex", ValueKind::kDepex, kNone,
     "'true' (default), or the PPI GUIDs the entry needs (all of them)", "", Times::kGather},
    {Id::kVersionText, "--version", ValueKind::kText, kNone, "A version section's text", "", kOnce},
    {Id::kOutputFfs, "-o,--output", kFile, kNone,
     "The FFS file ('-': standard output, when it is not a terminal)", "", kOnce},
    {Id::kElfIn, "--elf", kFile, kNone, "The ELF executable ('-': standard input)", "", kOnce},
    {Id::kOutputPe32, "-o,--output", kFile, kNone,
     "The PE32 image ('-': standard output, when it is not a terminal)", "", kOnce},
    {Id::kDecodeList, "--list", kFlag, kNone, "Name the registers decode knows, with their fields",
     "", kOnce},
    {Id::kDecodeJson, "--json", kFlag, kNone, kDecodeJsonHelp, "", kOnce},
};

namespace {

// True only if each entry's id equals its index, so a row can be looked up by indexing the table
// with its OptionId. If the first two rows were swapped, entry 0 would hold id 1 and this would
// return false.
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
  // Checked at build time, so a row added out of OptionId's order stops the build.
  static_assert(ValidTable(), "kOptionTable follows OptionId");
  // The kCsrWord, kLocationWord and kHost rows have no command-line names, so messages name them
  // by their key: "csr_offset", "location", "host".
  if (row.names == nullptr) {
    return std::string(row.key);
  }
  std::string_view names = row.names;
  // Keeps the text after the last comma: "-o,--output" becomes "--output". Single names such as
  // "--board", "target" or "IMAGE" are returned whole.
  const size_t comma = names.rfind(',');
  if (comma != std::string_view::npos) {
    names.remove_prefix(comma + 1);
  }
  return std::string(names);
}

// The word the help shows after an option that takes a value, as in "--box BOX".
const char* Placeholder(ValueKind kind) {
  switch (kind) {
    case ValueKind::kFlag:
      // A flag takes no value, so it shows no placeholder.
      return "";
    case ValueKind::kBox:
      return "BOX";
    case ValueKind::kBits:
      return "BITS";
    case ValueKind::kFile:
      return "FILE";
    case ValueKind::kGuid:
    // A volume is shown as GUID too, although its help also allows an offset or index:N.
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
  // Reached only by a ValueKind value that names none of the cases, as a cast can produce.
  return "N";
}

}  // namespace earlyio
