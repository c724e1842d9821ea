// SPDX-License-Identifier: Apache-2.0
#include "common/register_layouts.h"
#include "regaccess/host_block.h"
#include "regaccess/segment_table.h"
#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/option_table.h"
#include "tools/vocabulary/number.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/commands/pcie_command.h"

#include <cstdio>
#include <memory>

#include "tools/input/batch_request.h"
#include "tools/commands/batch_run.h"
#include "tools/vocabulary/config_location.h"
#include "tools/vocabulary/input_error.h"
#include "tools/input/json_input.h"
#include "tools/vocabulary/json_out.h"
#include "tools/report/pcie_report.h"
#include "tools/report/printer.h"
#include "tools/vocabulary/message.h"
#include "tools/simulation/simulated_platform.h"
#include "tools/input/topology_option.h"

namespace earlyio {

namespace {

// Bits 31:28 of Offset are not part of it.
constexpr uint32_t kOffsetMask = regfield::kConfigOffset.FieldMask();

// This option's row is used to name the offset option in the message that RunSingle throws when no
// offset is given.
const OptionRow& kOffsetRow = Option(OptionId::kPcieOffset);

// These defaults, segment 0 through the host block, are the single-request values when neither
// --segment, a location segment nor --no-host is given.
struct PcieRequest {
  uint32_t offset = 0;
  uint16_t segment = 0;
  bool host = true;
};

// SegmentsDiffer(1, 2, "--segment") gives "the location's segment 1 is not --segment 2".
std::string SegmentsDiffer(uint32_t location, uint32_t given, const char* name) {
  return std::string("the location's segment ") + std::to_string(location) + " is not " + name +
         " " + std::to_string(given);
}

// Returns false with *error set at the first failure. The order is: line object, request fields,
// end of line, segment agreement, then offset presence. So a line with conflicting segments and no
// offset reports the conflict.
bool ParsePcieLine(simdjson::ondemand::parser& parser, std::string_view line, size_t capacity,
                   PcieRequest* request, std::string* error) {
  simdjson::ondemand::document doc;
  simdjson::ondemand::object object;
  BatchRequest r;
  if (!LineObject(parser, line, capacity, &doc, &object, error) ||
      !ReadBatchRequest(object, subcommand::kPcie, &r, error) || !LineEnds(doc, error)) {
    return false;
  }
  // The segment is 0 unless the line or its location names one, as lspci's default domain.
  request->segment = static_cast<uint16_t>(r.Number(OptionId::kSegment));
  request->offset = static_cast<uint32_t>(r.Number(OptionId::kPcieOffset));
  // `host` is true when the line omits it; any nonzero value also means true.
  request->host = r.Has(OptionId::kHost) ? r.Number(OptionId::kHost) != 0 : true;
  if (r.location_segment) {
    // A conflict is an error only when the line names a segment that differs from the location's.
    // Otherwise the location's segment is taken.
    if (r.Has(OptionId::kSegment) && request->segment != *r.location_segment) {
      *error = SegmentsDiffer(*r.location_segment, request->segment, "segment");
      return false;
    }
    request->segment = static_cast<uint16_t>(*r.location_segment);
  }
  if (!r.Has(OptionId::kPcieOffset)) {
    *error = "missing offset";
    return false;
  }
  return true;
}

// Where the module took the segment's base from, read off the PEI model's record of the PCD
// calls it made: token 10 read for the segment table, token 9 when the base it found was 0. A
// segment past what the source holds (the module checks the bound) is named as missing.
struct BaseFrom {
  std::string text;
  bool fallback = false;  // the PCI Express base (token 9) stood in for the segment's own
};

// The source is chosen in order: host block, then a non-empty topology segment table, then the
// built-in table. `entries` bounds the segment. For example, host segment 1 gives "the host
// block's segment 1 base". If token 9 was read, this becomes "the PCI Express base (PCD token 9),
// a fallback: the host block's segment 1 base is 0".
BaseFrom BaseSource(const PcieRequest& r, const Topology& topology, const sim::PeiModel& pei) {
  const std::string segment = std::to_string(r.segment);
  size_t entries;
  std::string source;
  std::string missing;
  if (r.host) {
    entries = HOST_SEGMENT_COUNT;
    source = "the host block's segment " + segment + " base";
    missing = "the host block has no segment " + segment + " (it holds segments 0 and 1)";
  } else if (topology.segment_table && !topology.segment_table->empty()) {
    entries = topology.segment_table->size();
    source = "the PCD segment table (token 10), entry " + segment;
    missing = "the PCD segment table (token 10) has no entry " + segment + " (it has " +
              std::to_string(entries) + (entries == 1 ? " entry)" : " entries)");
  } else {
    entries = BUILTIN_SEGMENT_COUNT;
    source = "the module's built-in segment table, entry " + segment;
    missing = "the module's built-in segment table has no entry " + segment + " (it has " +
              std::to_string(entries) + " entries)";
  }
  const bool there = r.segment < entries;
  // Any read of token 9 in the record marks the result as a fallback, wherever it occurs in the
  // list.
  for (uint32_t token : pei.get64_tokens) {
    if (token == 9) {
      return {
          "the PCI Express base (PCD token 9), a fallback: " + (there ? source + " is 0" : missing),
          true};
    }
  }
  return {there ? source : missing, false};
}

// Bits 31:28 are no part of a configuration offset; a value with them set is likely a flat
// address pasted in, which the module takes as its low 28 bits.
std::string HighBitsWarning(uint32_t offset) {
  // Anything outside kOffsetMask triggers the warning. Taking bits 31:28 as the masked-off part,
  // offset 0x12345678 sets bit 28, and the warning says the module reads 0x02345678.
  if ((offset & ~kOffsetMask) == 0) {
    return "";
  }
  return "offset " + Hex(offset, 8) + " sets bits 31:28, which the module ignores: it reads " +
         Hex(offset & kOffsetMask, 8) + " (is it a flat address?)";
}

// Throws InputError when no offset is given. --segment takes precedence but must match a segment
// named in the offset's location. Otherwise the location's segment is used, or else segment 0.
int RunSingle(const PcieOptions& options, std::ostream& out, std::ostream& err) {
  PcieRequest r;
  if (!options.offset) {
    throw InputError(RequiredUnlessBatchMessage({OptionName(kOffsetRow)}));
  }
  const std::optional<uint32_t> location_segment = options.offset->segment;
  r.offset = options.offset->offset;
  if (options.segment) {
    r.segment = *options.segment;
    if (location_segment && *location_segment != r.segment) {
      throw InputError(SegmentsDiffer(*location_segment, r.segment, "--segment"));
    }
  } else if (location_segment) {
    r.segment = static_cast<uint16_t>(*location_segment);
  }
  r.host = !options.no_host;
  // The topology is read before the high-bits warning, so its own messages come first on `err`.
  // --quiet suppresses both.
  const Topology topology = TopologyFor(options.topology, err, "pcie", options.quiet);
  const std::string warning = HighBitsWarning(r.offset);
  if (!warning.empty() && !options.quiet) {
    Say(err, "pcie", "warning: " + std::string(warning));
  }
  SimulatedPlatform platform(topology);
  // BaseSource reads the PEI model's PCD record left by this translation, so it must run after
  // PcieAddressOf.
  uint32_t address = platform.PcieAddressOf(r.offset, r.segment, r.host);
  const BaseFrom from = BaseSource(r, topology, platform.board().pei);
  Print(MakePcieReport(r.segment, r.offset, address, from.text, from.fallback),
        FormOf(options.json), out);
  return kExitOk;
}

}  // namespace

PcieOptions PcieOptionsOf(const OptionValues& v) {
  PcieOptions o;
  o.segment = v.Number<uint16_t>(OptionId::kSegment);
  o.offset = v.Get<ConfigOffsetValue>(OptionId::kPcieOffset);
  o.no_host = v.Flag(OptionId::kNoHost);
  o.topology = v.Text(OptionId::kTopology);
  o.batch = v.Text(OptionId::kPcieBatch);
  o.json = v.Flag(OptionId::kPcieJson);
  o.quiet = v.Flag(OptionId::kQuiet);
  return o;
}

int RunPcie(const PcieOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
  if (options.batch.empty()) {
    return RunSingle(options, out, err);
  }
  // Both options cannot draw on the single `in` stream, so naming standard input for both is
  // refused before anything is read.
  if (options.batch == "-" && options.topology == "-") {
    throw InputError("--topology and --batch cannot both read standard input");
  }
  // The topology and platform are built once and shared by every batch line.
  const Topology topology = TopologyFor(options.topology, err, "pcie", options.quiet);
  SimulatedPlatform platform(topology);
  return RunBatchFile(
      options.batch, in, out, err, "pcie",
      [&platform, &topology, quiet = options.quiet](
          simdjson::ondemand::parser& parser, std::string_view line, size_t capacity, JsonOut& json,
          std::string* error, std::string* /*fatal*/, std::string* warnings) {
        PcieRequest r;
        if (!ParsePcieLine(parser, line, capacity, &r, error)) {
          return false;
        }
        // Clearing the records before each line keeps BaseSource from seeing token reads left over
        // from earlier lines.
        platform.ClearRecords();
        uint32_t address = platform.PcieAddressOf(r.offset, r.segment, r.host);
        const BaseFrom from = BaseSource(r, topology, platform.board().pei);
        WritePcieAnswer(json,
                        MakePcieReport(r.segment, r.offset, address, from.text, from.fallback));
        // Warnings are collected per line, each ending in a newline, and are suppressed by --quiet
        // as in a single request.
        const std::string warning = HighBitsWarning(r.offset);
        if (!warning.empty() && !quiet) {
          warnings->append(warning).push_back('\n');
        }
        return true;
      });
}

}  // namespace earlyio
