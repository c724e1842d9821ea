// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/option_table.h"
#include "tools/input/option_values.h"
#include "tools/vocabulary/number.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/commands/csr_command.h"

#include <array>
#include <utility>
#include <vector>
#include <cstdio>
#include <memory>

#include "common/register_layouts.h"
#include "earlyio/register_access.h"
#include "tools/input/batch_request.h"
#include "tools/commands/batch_run.h"
#include "tools/registers/box_names.h"
#include "tools/vocabulary/input_error.h"
#include "tools/input/json_input.h"
#include "tools/report/csr_report.h"
#include "tools/vocabulary/json_out.h"
#include "tools/report/printer.h"
#include "tools/vocabulary/message.h"
#include "tools/simulation/simulated_platform.h"
#include "tools/input/topology_option.h"

namespace earlyio {

namespace {

// Size code 2 is the 32-bit width: OddAccessWarnings reads a code c as 1 << c bytes, so 1 << 2 = 4
// bytes, matching kDefaultSizeBits below.
constexpr uint32_t kDefaultSizeCode = 2;  // 32-bit
constexpr uint64_t kDefaultSizeBits = 32;

using Id = OptionId;
// Makes each option id one bit of a 64-bit mask, so the key sets below are constexpr and compare
// against BatchRequest::given with plain masks.
constexpr uint64_t Bit(OptionId id) {
  return BatchRequest::Bit(id);
}
// A line gives the request's fields or the record's two words.
constexpr uint64_t kFieldKeys = Bit(Id::kBox) | Bit(Id::kInstance) | Bit(Id::kFb) |
                                Bit(Id::kSocket) | Bit(Id::kCsrOffset) | Bit(Id::kSize) |
                                Bit(Id::kReserved);
// Size and reserved are the field form's optional keys. A line left without size gets
// kDefaultSizeBits.
constexpr uint64_t kFieldRequired =
    Bit(Id::kBox) | Bit(Id::kInstance) | Bit(Id::kFb) | Bit(Id::kSocket) | Bit(Id::kCsrOffset);
constexpr uint64_t kRawKeys = Bit(Id::kCsrWord) | Bit(Id::kLocationWord);

// Lists the keys in kOptionTable order, not mask order. For example, box and fb missing gives
// "missing box fb". Callers pass only non-empty masks, so the bare word "missing" never reaches an
// error.
std::string MissingKeys(uint64_t missing) {
  std::string text = "missing";
  for (const OptionRow& row : kOptionTable) {
    if ((missing & Bit(row.id)) != 0) {
      text += ' ';
      text += row.key;
    }
  }
  return text;
}

// A batch line into the record's two words.
bool ParseCsrLine(simdjson::ondemand::parser& parser, std::string_view line, size_t capacity,
                  uint32_t* csr_offset, uint32_t* location, std::string* error) {
  // The object is checked, its fields read, then its end checked, in that order. LineEnds can only
  // judge what follows once ReadBatchRequest has consumed the fields.
  simdjson::ondemand::document doc;
  simdjson::ondemand::object object;
  BatchRequest r;
  if (!LineObject(parser, line, capacity, &doc, &object, error) ||
      !ReadBatchRequest(object, subcommand::kCsr, &r, error) || !LineEnds(doc, error)) {
    return false;
  }
  // A line that mixes the two forms is refused before either form is checked for completeness, so
  // it gets this message and not a list of missing keys.
  if ((r.given & kFieldKeys) != 0 && (r.given & kRawKeys) != 0) {
    *error =
        "a line gives either box, instance, fb, socket and offset, or csr_offset and "
        "location, not both";
    return false;
  }
  // Raw form: both words must be given. Each is cast to 32 bits and goes to the translation as it
  // stands, unchecked.
  if ((r.given & kRawKeys) != 0) {
    if ((r.given & kRawKeys) != kRawKeys) {
      *error = MissingKeys(kRawKeys & ~r.given);
      return false;
    }
    *csr_offset = static_cast<uint32_t>(r.Number(Id::kCsrWord));
    *location = static_cast<uint32_t>(r.Number(Id::kLocationWord));
    return true;
  }
  // Field form: every required key must be present, and one message lists all the absent ones.
  if ((r.given & kFieldRequired) != kFieldRequired) {
    *error = MissingKeys(kFieldRequired & ~r.given);
    return false;
  }
  // A width with no size code, such as 24, is refused with its own message rather than rounded to
  // a neighbouring width.
  const uint64_t bits = r.Has(Id::kSize) ? r.Number(Id::kSize) : kDefaultSizeBits;
  const std::optional<uint32_t> size_code = SizeCodeOfBits(bits);
  if (!size_code) {
    *error = SizeRefusal("size", bits);
    return false;
  }
  *csr_offset = EarlyIoMakeCsrOffset(static_cast<uint8_t>(r.Number(Id::kBox)),
                                     static_cast<uint8_t>(r.Number(Id::kFb)), *size_code,
                                     static_cast<uint32_t>(r.Number(Id::kCsrOffset)));
  *location = EarlyIoMakeCsrLocation(static_cast<uint8_t>(r.Number(Id::kInstance)),
                                     static_cast<uint8_t>(r.Number(Id::kSocket)),
                                     static_cast<uint16_t>(r.Number(Id::kReserved)));
  // Packed for the field form; neither path has written *error on success.
  return true;
}

// The options widened to 32 bits, with every optional filled in, before they are packed into the
// record's two words.
struct CsrRequest {
  uint32_t box, instance, fb, socket, offset, size_code, reserved;
};

// The request of the options; a caller that left out a field (the command line never does) is
// refused as the command line would refuse it.
CsrRequest RequestFromOptions(const CsrOptions& o) {
  // Every missing option is gathered before the throw, so one message names them all.
  std::vector<std::string> missing;
  for (const auto& [given, id] : {std::pair{o.box.has_value(), OptionId::kBox},
                                  {o.instance.has_value(), OptionId::kInstance},
                                  {o.fb.has_value(), OptionId::kFb},
                                  {o.socket.has_value(), OptionId::kSocket},
                                  {o.offset.has_value(), OptionId::kCsrOffset}}) {
    if (!given) {
      missing.push_back(OptionName(Option(id)));
    }
  }
  if (!missing.empty()) {
    throw InputError(RequiredUnlessBatchMessage(missing));
  }
  CsrRequest r{};
  r.box = o.box.value_or(0);
  r.instance = o.instance.value_or(0);
  r.fb = o.fb.value_or(0);
  r.socket = o.socket.value_or(0);
  r.offset = o.offset.value_or(0);
  // An unset size, or one SizeCodeOfBits has no code for, gives the 32-bit code.
  r.size_code = o.size ? SizeCodeOfBits(*o.size).value_or(kDefaultSizeCode) : kDefaultSizeCode;
  r.reserved = o.reserved.value_or(0);
  return r;
}

// The access is legal for the module, which makes it as asked; a user likely meant another.
// One line each, ending in "\n", appended to *lines.
void OddAccessWarnings(uint32_t csr_offset, std::string* lines) {
  // The offset and width come back out of the packed word. For example, offset 0xffe with code 2
  // is 4 bytes: 0xffe % 4 = 2 is unaligned, and 0xffe + 4 = 0x1002 > 0x1000 crosses the page, with
  // its last byte at 0x1001. That case yields both lines.
  const uint32_t offset = regfield::csr::kOffset.Get(csr_offset);
  const uint32_t bytes = 1u << regfield::csr::kSize.Get(csr_offset);
  if (offset % bytes != 0) {
    *lines += "offset " + Hex(offset, 3) + " is not aligned to the " + std::to_string(bytes) +
              "-byte access\n";
  }
  if (offset + bytes > 0x1000) {
    *lines += "the " + std::to_string(bytes) + "-byte access at offset " + Hex(offset, 3) +
              " crosses the 4 KB page into the next function's (its last byte is at offset " +
              Hex(offset + bytes - 1, 4) + ")\n";
  }
}

// One request: its warnings go to err before the answer. The report goes to out, then each fatal
// stop goes to err, numbered "fatal stop 2 of 3" only when there are several. Any stop makes the
// exit status kExitFatalStop.
int RunSingle(const CsrOptions& options, std::ostream& out, std::ostream& err) {
  const CsrRequest r = RequestFromOptions(options);
  const Topology topology = TopologyFor(options.topology, err, "csr", options.quiet);
  uint32_t csr_offset = EarlyIoMakeCsrOffset(static_cast<uint8_t>(r.box),
                                             static_cast<uint8_t>(r.fb), r.size_code, r.offset);
  uint32_t location =
      EarlyIoMakeCsrLocation(static_cast<uint8_t>(r.instance), static_cast<uint8_t>(r.socket),
                             static_cast<uint16_t>(r.reserved));
  if (!options.quiet) {
    std::string warnings;
    OddAccessWarnings(csr_offset, &warnings);
    // Each warning ends in "\n", so every find succeeds and at = end + 1 steps to the next line,
    // or past the end.
    for (size_t at = 0, end; at < warnings.size(); at = end + 1) {
      end = warnings.find('\n', at);
      Say(err, "csr", "warning: " + std::string(std::string_view(warnings).substr(at, end - at)));
    }
  }
  SimulatedPlatform platform(topology);
  CsrAnswer answer = platform.TranslateCsr(csr_offset, location);
  const auto& stops = platform.board().fatal_stops;
  Print(MakeCsrReport(csr_offset, location, answer, topology.cache_enable, stops),
        FormOf(options.json), out);
  for (size_t i = 0; i < stops.size(); ++i) {
    std::string text = "fatal stop";
    if (stops.size() > 1) {
      text.append(" ").append(std::to_string(i + 1)).append(" of ");
      text.append(std::to_string(stops.size()));
    }
    Say(err, "csr", text.append(": ").append(stops[i].Message()));
  }
  return stops.empty() ? kExitOk : kExitFatalStop;
}

// One platform serves the whole batch, so its translation cache carries over from line to line.
// That is what filled_by_stop tracks.
int RunCsrBatch(const CsrOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
  const Topology topology = TopologyFor(options.topology, err, "csr", options.quiet);
  SimulatedPlatform platform(topology);
  // Every miss fills the cache, one that ended in a fatal stop too: whether the last miss
  // stopped.
  bool filled_by_stop = false;
  return RunBatchFile(
      options.batch, in, out, err, "csr",
      [&platform, &filled_by_stop, quiet = options.quiet, cache = topology.cache_enable](
          simdjson::ondemand::parser& parser, std::string_view line, size_t capacity, JsonOut& json,
          std::string* error, std::string* fatal, std::string* warnings) {
        uint32_t csr_offset, location;
        if (!ParseCsrLine(parser, line, capacity, &csr_offset, &location, error)) {
          return false;
        }
        if (!quiet) {
          OddAccessWarnings(csr_offset, warnings);
        }
        // Records are cleared before each translation so that the fatal stops read afterwards
        // belong to this line alone.
        platform.ClearRecords();
        CsrAnswer answer = platform.TranslateCsr(csr_offset, location);
        const auto& stops = platform.board().fatal_stops;
        CsrReport report = MakeCsrReport(csr_offset, location, answer, cache, stops);
        if (!answer.cache_hit) {
          filled_by_stop = !stops.empty();
        } else if (filled_by_stop) {
          report.cache_from_stop = true;
          if (!quiet) {
            *warnings +=
                "the cache answered with the page an earlier line's translation left after a "
                "fatal stop: the address is no register's\n";
          }
        }
        // Fatal stop messages go to *fatal for RunBatch to print after the line's answer. The line
        // itself always succeeds once parsed.
        WriteCsrAnswer(json, report, fatal);
        return true;
      });
}

}  // namespace

// Each Number<T> read fixes the width the option accepts, for example uint16_t for the offset and
// uint8_t for the size in bits.
CsrOptions CsrOptionsOf(const OptionValues& v) {
  CsrOptions o;
  o.box = v.Number<uint8_t>(OptionId::kBox);
  o.instance = v.Number<uint8_t>(OptionId::kInstance);
  o.fb = v.Number<uint8_t>(OptionId::kFb);
  o.socket = v.Number<uint8_t>(OptionId::kSocket);
  o.offset = v.Number<uint16_t>(OptionId::kCsrOffset);
  o.size = v.Number<uint8_t>(OptionId::kSize);
  o.reserved = v.Number<uint16_t>(OptionId::kReserved);
  o.topology = v.Text(OptionId::kTopology);
  o.batch = v.Text(OptionId::kCsrBatch);
  o.json = v.Flag(OptionId::kCsrJson);
  o.quiet = v.Flag(OptionId::kQuiet);
  return o;
}

// With no batch file there is exactly one request. Standard input can feed only one of the
// topology and the batch, so "-" for both is refused before anything is read.
int RunCsr(const CsrOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
  if (options.batch.empty()) {
    return RunSingle(options, out, err);
  }
  if (options.batch == "-" && options.topology == "-") {
    throw InputError("--topology and --batch cannot both read standard input");
  }
  return RunCsrBatch(options, out, err, in);
}

}  // namespace earlyio
