// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/exit_status.h"
#include "tools/cli/option_table.h"
#include "tools/cli/option_values.h"
#include "tools/input/number.h"
#include "tools/report/hex_text.h"
#include "tools/commands/csr_command.h"

#include <array>
#include <utility>
#include <vector>
#include <cstdio>
#include <memory>

#include "common/register_layouts.h"
#include "earlyio/register_access.h"
#include "tools/input/batch_fields.h"
#include "tools/commands/batch_run.h"
#include "tools/report/box_names.h"
#include "tools/input/input_error.h"
#include "tools/input/json_input.h"
#include "tools/report/csr_report.h"
#include "tools/report/json_out.h"
#include "tools/report/printer.h"
#include "tools/report/message.h"
#include "tools/commands/simulated_platform.h"
#include "tools/input/topology_option.h"

namespace earlyio {

namespace {

// The keys of a batch line: the request's fields, read as their options read them, or the
// record's two words.
enum CsrKey : uint32_t {
  KEY_BOX,
  KEY_INSTANCE,
  KEY_FB,
  KEY_SOCKET,
  KEY_OFFSET,
  KEY_SIZE,
  KEY_RESERVED,
  KEY_CSR_OFFSET,
  KEY_LOCATION,
  KEY_COUNT,
};

constexpr OptionId kKeys[KEY_COUNT] = {
    OptionId::kBox,      OptionId::kInstance,  OptionId::kFb,
    OptionId::kSocket,   OptionId::kCsrOffset, OptionId::kSize,
    OptionId::kReserved, OptionId::kCsrWord,   OptionId::kLocationWord,
};

constexpr uint32_t Bit(CsrKey key) {
  return 1u << key;
}
constexpr uint32_t kFieldKeys = Bit(KEY_BOX) | Bit(KEY_INSTANCE) | Bit(KEY_FB) | Bit(KEY_SOCKET) |
                                Bit(KEY_OFFSET) | Bit(KEY_SIZE) | Bit(KEY_RESERVED);
constexpr uint32_t kFieldRequired =
    Bit(KEY_BOX) | Bit(KEY_INSTANCE) | Bit(KEY_FB) | Bit(KEY_SOCKET) | Bit(KEY_OFFSET);
constexpr uint32_t kRawKeys = Bit(KEY_CSR_OFFSET) | Bit(KEY_LOCATION);
constexpr uint32_t kDefaultSizeCode = 2;  // 32-bit
constexpr uint64_t kDefaultSizeBits = 32;

const OptionRow& KeyRow(uint32_t k) {
  return Option(kKeys[k]);
}

int FindKey(std::string_view key) {
  for (uint32_t k = 0; k < KEY_COUNT; ++k) {
    if (KeyRow(k).key == key) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

std::vector<std::string_view> KeyNames() {
  std::vector<std::string_view> names;
  for (uint32_t k = 0; k < KEY_COUNT; ++k) {
    names.push_back(KeyRow(k).key);
  }
  return names;
}

std::string MissingKeys(uint32_t missing) {
  std::string text = "missing";
  for (uint32_t k = 0; k < KEY_COUNT; ++k) {
    if (missing & (1u << k)) {
      text += ' ';
      text += KeyRow(k).key;
    }
  }
  return text;
}

// The box field: a name string, a number string or a JSON number.
bool ReadBoxField(simdjson::ondemand::value value, uint64_t* box, std::string* error) {
  std::string_view text;
  simdjson::ondemand::json_type type;
  if (value.type().get(type) != simdjson::SUCCESS) {
    *error = "box: malformed value";
    return false;
  }
  if (type == simdjson::ondemand::json_type::string &&
      value.get_string().get(text) == simdjson::SUCCESS) {
    try {
      *box = ReadBoxValue(text, "box", '"');
      return true;
    } catch (const InputError& e) {
      *error = e.what();
      return false;
    }
  }
  return ReadNumberField(value, "box", Option(OptionId::kBox).max, box, error);
}

// A batch line into the record's two words.
bool ParseCsrLine(simdjson::ondemand::parser& parser, std::string_view line, size_t capacity,
                  uint32_t* csr_offset, uint32_t* location, std::string* error) {
  simdjson::ondemand::document doc;
  simdjson::ondemand::object object;
  if (!LineObject(parser, line, capacity, &doc, &object, error)) {
    return false;
  }
  uint64_t values[KEY_COUNT] = {};
  values[KEY_SIZE] = kDefaultSizeBits;
  uint32_t seen = 0;
  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) {
      *error = "not a JSON object";
      return false;
    }
    int k = FindKey(key);
    if (k < 0) {
      *error = Excerpt(key) + ": unknown key" + DidYouMean(key, KeyNames());
      return false;
    }
    if (seen & (1u << k)) {
      *error = Excerpt(key) + ": given twice";
      return false;
    }
    seen |= 1u << k;
    const OptionRow& row = KeyRow(static_cast<uint32_t>(k));
    bool ok = row.kind == ValueKind::kBox
                  ? ReadBoxField(field.value(), &values[k], error)
                  : ReadNumberField(
                        field.value(), row.key, row.kind == ValueKind::kBits ? UINT64_MAX : row.max,
                        &values[k], error,
                        row.kind == ValueKind::kHex ? NumberKind::kHexValue : NumberKind::kCount);
    if (!ok) {
      // A size that is no whole number is no width either: say which widths there are.
      constexpr std::string_view kNotWhole = " must be a whole number";
      if (row.kind == ValueKind::kBits && error->ends_with(kNotWhole)) {
        error->replace(error->size() - kNotWhole.size(), kNotWhole.size(),
                       std::string(" is not ") + kSizeWanted);
      }
      return false;
    }
  }
  if (!LineEnds(doc, error)) {
    return false;
  }
  if ((seen & kFieldKeys) != 0 && (seen & kRawKeys) != 0) {
    *error =
        "a line gives either box, instance, fb, socket and offset, or csr_offset and "
        "location, not both";
    return false;
  }
  if ((seen & kRawKeys) != 0) {
    if ((seen & kRawKeys) != kRawKeys) {
      *error = MissingKeys(kRawKeys & ~seen);
      return false;
    }
    *csr_offset = static_cast<uint32_t>(values[KEY_CSR_OFFSET]);
    *location = static_cast<uint32_t>(values[KEY_LOCATION]);
    return true;
  }
  if ((seen & kFieldRequired) != kFieldRequired) {
    *error = MissingKeys(kFieldRequired & ~seen);
    return false;
  }
  const std::optional<uint32_t> size_code = SizeCodeOfBits(values[KEY_SIZE]);
  if (!size_code) {
    *error = SizeRefusal("size", values[KEY_SIZE]);
    return false;
  }
  *csr_offset = EarlyIoMakeCsrOffset(static_cast<uint8_t>(values[KEY_BOX]),
                                     static_cast<uint8_t>(values[KEY_FB]), *size_code,
                                     static_cast<uint32_t>(values[KEY_OFFSET]));
  *location = EarlyIoMakeCsrLocation(static_cast<uint8_t>(values[KEY_INSTANCE]),
                                     static_cast<uint8_t>(values[KEY_SOCKET]),
                                     static_cast<uint16_t>(values[KEY_RESERVED]));
  return true;
}

struct CsrRequest {
  uint32_t box, instance, fb, socket, offset, size_code, reserved;
};

// The request of the options; a caller that left out a field (the command line never does) is
// refused as the command line would refuse it.
CsrRequest RequestFromOptions(const CsrOptions& o) {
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
  r.size_code = o.size ? SizeCodeOfBits(*o.size).value_or(kDefaultSizeCode) : kDefaultSizeCode;
  r.reserved = o.reserved.value_or(0);
  return r;
}

// The access is legal for the module, which makes it as asked; a user likely meant another.
// One line each, ending in "\n", appended to *lines.
void OddAccessWarnings(uint32_t csr_offset, std::string* lines) {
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

int RunSingle(const CsrOptions& options, std::ostream& out, std::ostream& err) {
  CsrRequest r;
  Topology topology;
  try {
    r = RequestFromOptions(options);
    topology = TopologyFor(options.topology, err, "csr", options.quiet);
  } catch (const InputError& e) {
    Say(err, "csr", e.what());
    return kExitBadInput;
  }
  uint32_t csr_offset = EarlyIoMakeCsrOffset(static_cast<uint8_t>(r.box),
                                             static_cast<uint8_t>(r.fb), r.size_code, r.offset);
  uint32_t location =
      EarlyIoMakeCsrLocation(static_cast<uint8_t>(r.instance), static_cast<uint8_t>(r.socket),
                             static_cast<uint16_t>(r.reserved));
  if (!options.quiet) {
    std::string warnings;
    OddAccessWarnings(csr_offset, &warnings);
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

int RunCsrBatch(const CsrOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
  Topology topology;
  try {
    topology = TopologyFor(options.topology, err, "csr", options.quiet);
  } catch (const InputError& e) {
    Say(err, "csr", e.what());
    return kExitBadInput;
  }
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
        WriteCsrAnswer(json, report, fatal);
        return true;
      });
}

}  // namespace

int RunCsr(const CsrOptions& options, std::ostream& out, std::ostream& err, std::istream& in) {
  if (options.batch.empty()) {
    return RunSingle(options, out, err);
  }
  if (options.batch == "-" && options.topology == "-") {
    Say(err, "csr", "--topology and --batch cannot both read standard input");
    return kExitBadInput;
  }
  if (options.box || options.instance || options.fb || options.socket || options.offset ||
      options.size || options.reserved || options.json) {
    Say(err, "csr",
        "--batch takes its requests from the file; give no request options "
        "and no --json with it");
    return kExitBadInput;
  }
  return RunCsrBatch(options, out, err, in);
}

}  // namespace earlyio
