#include "tools/cli/exit_status.h"
#include "tools/input/number.h"
#include "tools/report/hex_text.h"
#include "tools/commands/pcie_command.h"

#include <cstdio>
#include <memory>

#include "tools/input/batch_fields.h"
#include "tools/commands/batch_run.h"
#include "tools/commands/commands.h"
#include "tools/input/input_error.h"
#include "tools/report/json_out.h"
#include "tools/commands/simulated_platform.h"
#include "tools/input/topology_option.h"

namespace earlyio {

namespace {

constexpr uint64_t kSegmentMax = 0xFFFF;
constexpr uint64_t kOffsetMax = 0xFFFFFFFF;
constexpr uint32_t kOffsetMask = 0x0FFFFFFF;  // bits 31:28 of Offset are not part of it

struct PcieRequest {
  uint32_t offset = 0;
  uint16_t segment = 0;
  bool host = true;
};

bool ParsePcieLine(simdjson::ondemand::parser& parser, std::string_view line, size_t capacity,
                   PcieRequest* request, std::string* error) {
  simdjson::ondemand::document doc;
  simdjson::ondemand::object object;
  if (!LineObject(parser, line, capacity, &doc, &object, error)) {
    return false;
  }
  bool have_segment = false, have_offset = false, have_host = false;
  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) {
      *error = "not a JSON object";
      return false;
    }
    uint64_t n = 0;
    bool* seen;
    bool ok;
    if (key == "segment") {
      seen = &have_segment;
      ok = ReadNumberField(field.value(), key, kSegmentMax, &n, error);
      request->segment = static_cast<uint16_t>(n);
    } else if (key == "offset") {
      seen = &have_offset;
      ok = ReadNumberField(field.value(), key, kOffsetMax, &n, error);
      request->offset = static_cast<uint32_t>(n);
    } else if (key == "host") {
      seen = &have_host;
      ok = ReadBoolField(field.value(), key, &request->host, error);
    } else {
      *error = Excerpt(key) + ": unknown key";
      return false;
    }
    if (*seen) {
      *error = Excerpt(key) + ": given twice";
      return false;
    }
    *seen = true;
    if (!ok) {
      return false;
    }
  }
  if (!LineEnds(doc, error)) {
    return false;
  }
  if (!have_segment || !have_offset) {
    *error =
        std::string("missing") + (have_segment ? "" : " segment") + (have_offset ? "" : " offset");
    return false;
  }
  return true;
}

// Where the module took the segment's base from, read off the PEI model's record of the PCD
// calls it made: token 10 read for the segment table, token 9 when the base it found was 0.
std::string BaseSource(const PcieRequest& r, const Topology& topology, const sim::PeiModel& pei) {
  std::string source;
  if (r.host) {
    source = "the host block's segment " + std::to_string(r.segment) + " base";
  } else if (topology.segment_table && !topology.segment_table->empty()) {
    source = "the PCD segment table (token 10), entry " + std::to_string(r.segment);
  } else {
    source = "the module's built-in segment table, entry " + std::to_string(r.segment);
  }
  for (uint32_t token : pei.get64_tokens) {
    if (token == 9) {
      return "the PCI Express base (PCD token 9), a fallback: " + source + " is 0";
    }
  }
  return source;
}

void PrintPcieText(const PcieRequest& r, uint32_t address, const std::string& source,
                   std::ostream& out) {
  uint32_t offset = r.offset & kOffsetMask;
  out << "request    segment " << r.segment << ", offset " << Hex(r.offset, 8) << " ("
      << Location(offset >> 20, (offset >> 15) & 0x1F, (offset >> 12) & 0x7) << ", register "
      << Hex(offset & 0xFFF, 3) << ")\n";
  out << "base from  " << source << "\n";
  out << "base       " << Hex(address - offset, 8) << "\n";
  out << "address    " << Hex(address, 8) << "\n";
}

int RunSingle(const PcieOptions& options, std::ostream& out, std::ostream& err) {
  PcieRequest r;
  Topology topology;
  try {
    if (!options.segment || !options.offset) {
      throw InputError(std::string(options.segment ? "--offset" : "--segment") +
                       " is required (or --batch FILE)");
    }
    r.segment = static_cast<uint16_t>(ParseNumber(*options.segment, kSegmentMax, "--segment"));
    r.offset = static_cast<uint32_t>(ParseNumber(*options.offset, kOffsetMax, "--offset"));
    r.host = !options.no_host;
    topology = TopologyFor(options.topology, err, "pcie");
  } catch (const InputError& e) {
    err << "earlyio pcie: " << e.what() << "\n";
    return kExitBadInput;
  }
  SimulatedPlatform platform(topology);
  uint32_t address = platform.PcieAddressOf(r.offset, r.segment, r.host);
  if (options.json) {
    JsonOut json(out);
    json.Raw("{\"address\": ").Uint(address).Char('}');
    json.EndLine();
  } else {
    PrintPcieText(r, address, BaseSource(r, topology, platform.board().pei), out);
  }
  return kExitOk;
}

}  // namespace

int RunPcie(const PcieOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
  if (options.batch.empty()) {
    return RunSingle(options, out, err);
  }
  if (options.batch == "-" && options.topology == "-") {
    err << "earlyio pcie: --topology and --batch cannot both read standard input\n";
    return kExitBadInput;
  }
  if (options.segment || options.offset || options.no_host || options.json) {
    err << "earlyio pcie: --batch takes its requests from the file; give no --segment, "
           "--offset, --no-host or --json with it\n";
    return kExitBadInput;
  }
  Topology topology;
  try {
    topology = TopologyFor(options.topology, err, "pcie");
  } catch (const InputError& e) {
    err << "earlyio pcie: " << e.what() << "\n";
    return kExitBadInput;
  }
  SimulatedPlatform platform(topology);
  return RunBatchFile(
      options.batch, in, out, err, "pcie",
      [&platform](simdjson::ondemand::parser& parser, std::string_view line, size_t capacity,
                  JsonOut& json, std::string* error, bool* /*fatal*/) {
        PcieRequest r;
        if (!ParsePcieLine(parser, line, capacity, &r, error)) {
          return false;
        }
        platform.ClearRecords();
        json.Raw("{\"address\": ").Uint(platform.PcieAddressOf(r.offset, r.segment, r.host));
        json.Char('}');
        return true;
      });
}

void AddPcieCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<PcieOptions>();
  auto values = std::make_shared<std::array<std::string, 2>>();
  CLI::App* pcie = app.add_subcommand(
      "pcie",
      "The flat address of a register in PCI Express configuration space (segment and "
      "bus/device/function/register offset), with the module's own PcieGetAddress on the "
      "simulated board");
  CLI::Option* segment = pcie->add_option("--segment", (*values)[0], "Segment, 0 to 0xffff");
  CLI::Option* offset = pcie->add_option(
      "--offset", (*values)[1],
      "Configuration offset, bus << 20 | device << 15 | function << 12 | register, up to "
      "0xffffffff (bits 31:28 are ignored)");
  pcie->add_flag("--no-host", options->no_host,
                 "The record names no host block: the base comes from the PCD segment table "
                 "when its Length is not 0, else from the module's built-in table");
  pcie->add_option("--topology", options->topology, kTopologyHelp);
  pcie->add_option("--batch", options->batch,
                   "JSON-lines file ('-' for standard input): one request a line, "
                   "{\"segment\": 1, \"offset\": \"0x000f8080\", \"host\": true} (host "
                   "optional, default true); one line out per line in, {\"address\": N} or "
                   "{\"error\": \"...\"}. The lines share the PCD tables. Exit status 2 if a "
                   "line was not understood");
  pcie->add_flag("--json", options->json, "Write the answer as one JSON line, as a batch would");
  pcie->footer(FooterWithExitStatus("A batch exits with 2 when a line was not understood."));
  pcie->callback([options, values, segment, offset, &status] {
    if (segment->count() > 0) {
      options->segment = (*values)[0];
    }
    if (offset->count() > 0) {
      options->offset = (*values)[1];
    }
    status = RunPcie(*options, std::cout, std::cerr);
  });
}

}  // namespace earlyio
