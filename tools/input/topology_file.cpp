// SPDX-License-Identifier: Apache-2.0
#include "tools/input/topology_file.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/input_error.h"
#include "tools/input/input_file.h"
#include "tools/input/json_input.h"
#include "tools/vocabulary/json_out.h"

namespace earlyio {

namespace {

using nlohmann::json;

// Largest PCD segment table accepted: one entry per 16-bit segment number.
constexpr size_t kMaxSegmentTableEntries = 0x10000;

// Returns `value` unchanged once it is an array of at most `max` entries, so callers can index it
// directly; anything else is refused with its shown form.
const json& List(const json& value, size_t max, const std::string& where, const char* what) {
  if (!value.is_array() || value.size() > max) {
    throw InputError(where + ": " + Shown(value) + " is not a list of at most " +
                     std::to_string(max) + " " + what);
  }
  return value;
}

// Builds a path into the file for messages: Index("segment_base", 2) is "segment_base[2]", and
// nesting gives "stack_bus[1][3]".
std::string Index(const std::string& where, size_t i) {
  return where + "[" + std::to_string(i) + "]";
}

// Needs exactly two entries, each at most 0xFFFFFFFF by the hexadecimal-value rule; each is named
// by its index in the message.
BasePair Pair(const json& value, const std::string& where) {
  if (!value.is_array() || value.size() != 2) {
    throw InputError(where + ": " + Shown(value) + " is not a [low, high] pair");
  }
  constexpr NumberKind kAddress = NumberKind::kHexValue;
  return BasePair{
      static_cast<uint32_t>(JsonNumber(value[0], 0xFFFFFFFF, Index(where, 0), kAddress)),
      static_cast<uint32_t>(JsonNumber(value[1], 0xFFFFFFFF, Index(where, 1), kAddress))};
}

}  // namespace

namespace {

// ParseJsonFile also fills `keys` in the file's order, which drives the loop below. Every branch
// either assigns its field or throws, so the first bad value stops the read.
Topology ReadTopology(const std::string& text, const std::string& path) {
  std::vector<std::string> keys;
  json doc = ParseJsonFile(text, path, &keys);
  const std::string at = InputName(path) + ": ";
  if (!doc.is_object()) {
    throw InputError(at + "the file holds " + Shown(doc) + ", not an object of keys");
  }
  // Keys left out keep the built-in topology's values; a key given sets its whole value.
  Topology t = DefaultTopology();
  // In the file's order, so that the first fault in the file is the one reported.
  for (const std::string& key : keys) {
    const json& value = doc[key];
    const std::string where = at + Excerpt(key);
    if (key == "cpu_type") {
      t.cpu_type = static_cast<uint8_t>(JsonNumber(value, 0xFF, where));
    } else if (key == "instance_group_size") {
      t.instance_group_size = static_cast<uint8_t>(JsonNumber(value, 0xFF, where));
    } else if (key == "socket_present_map") {
      t.socket_present_map =
          static_cast<uint32_t>(JsonNumber(value, 0xFFFFFFFF, where, NumberKind::kHexValue));
    } else if (key == "fpga_present_map") {
      t.fpga_present_map =
          static_cast<uint32_t>(JsonNumber(value, 0xFFFFFFFF, where, NumberKind::kHexValue));
    } else if (key == "stack_bus") {
      // A list may be shorter than the table but not longer; the table is cleared first, so given
      // [[0, 1]] socket 0's first two buses are 0 and 1 and every other bus of every row is 0.
      const json& rows = List(value, t.stack_bus.size(), where, "rows");
      t.stack_bus = {};
      for (size_t s = 0; s < rows.size(); ++s) {
        const json& row = List(rows[s], t.stack_bus[s].size(), Index(where, s), "bus numbers");
        for (size_t i = 0; i < row.size(); ++i) {
          t.stack_bus[s][i] =
              static_cast<uint8_t>(JsonNumber(row[i], 0xFF, Index(Index(where, s), i)));
        }
      }
    } else if (key == "segment_base") {
      // As with stack_bus, pairs the list leaves out become zero.
      const json& pairs = List(value, t.segment_base.size(), where, "[low, high] pairs");
      t.segment_base = {};
      for (size_t i = 0; i < pairs.size(); ++i) {
        t.segment_base[i] = Pair(pairs[i], Index(where, i));
      }
    } else if (key == "cache_enable") {
      // Only a JSON true or false is accepted; 0, 1 or "true" are refused.
      if (!value.is_boolean()) {
        throw InputError(where + ": " + Shown(value) + " is not true or false");
      }
      t.cache_enable = value.get<bool>();
    } else if (key == "pcie_base") {
      t.pcie_base = JsonNumber(value, UINT64_MAX, where, NumberKind::kHexValue);
    } else if (key == "segment_table") {
      // null clears the table to absent; a list, even an empty one, makes it present with one pair
      // per entry, up to kMaxSegmentTableEntries.
      if (value.is_null()) {
        t.segment_table.reset();
        continue;
      }
      const json& entries = List(value, kMaxSegmentTableEntries, where, "[low, high] pairs");
      t.segment_table.emplace();
      for (size_t i = 0; i < entries.size(); ++i) {
        t.segment_table->push_back(Pair(entries[i], Index(where, i)));
      }
    } else {
      // Any key outside the nine above is refused, with the known keys passed to DidYouMean for
      // the message.
      throw InputError(where + ": unknown key" +
                       DidYouMean(key, {"cpu_type", "instance_group_size", "socket_present_map",
                                        "fpga_present_map", "stack_bus", "segment_base",
                                        "cache_enable", "pcie_base", "segment_table"}));
    }
  }
  return t;
}

}  // namespace

// Catches each InputError from the read and rethrows its message after WithValuePosition has
// combined it with the file's text and name.
Topology ParseTopologyText(const std::string& text, const std::string& path) {
  try {
    return ReadTopology(text, path);
  } catch (const InputError& e) {
    throw InputError(WithValuePosition(e.what(), text, InputName(path)));
  }
}

namespace {

// A segment's window: 256 buses of 1 MiB.
constexpr uint64_t kSegmentWindow = 256ull << 20;
constexpr uint32_t kBusBytes = 1u << 20;

// Appends up to three warnings for one base. The window test is done in 64 bits, so it cannot
// wrap: low 0xF8000000 plus 256 MiB is 0x108000000, past 4 GiB; low 0x80080000 is no multiple of 1
// MiB; any nonzero high half is reported.
void BaseWarnings(const std::string& key, uint32_t low, uint32_t high,
                  std::vector<std::string>* warnings) {
  if (low % kBusBytes != 0) {
    warnings->push_back(key + ": " + Hex(low, 8) + " is not aligned to 1 MiB");
  }
  if (low + kSegmentWindow > (1ull << 32)) {
    warnings->push_back(key + ": " + Hex(low, 8) + " + 256 MiB passes 4 GiB, so addresses wrap");
  }
  if (high != 0) {
    warnings->push_back(key + ": the high half " + Hex(high, 8) +
                        " is dropped (the module's addresses are 32-bit)");
  }
}

}  // namespace

// Writes every key ReadTopology knows, so reading the text back sets each field; an absent
// segment_table is written as null, which reads back as absent. j lives in the inner block so it
// is destroyed before text.str() is taken.
std::string TopologyText(const Topology& t) {
  std::ostringstream text;
  {
    JsonOut j(text);
    auto pair = [&j](const BasePair& p) { j.BeginArray().Number(p.low).Number(p.high).EndArray(); };
    j.BeginObject();
    j.Key("cpu_type").Number(t.cpu_type);
    j.Key("instance_group_size").Number(t.instance_group_size);
    j.Key("socket_present_map").Number(t.socket_present_map);
    j.Key("fpga_present_map").Number(t.fpga_present_map);
    j.Key("stack_bus").BeginArray();
    for (const auto& socket : t.stack_bus) {
      j.BeginArray();
      for (uint8_t bus : socket) {
        j.Number(bus);
      }
      j.EndArray();
    }
    j.EndArray().Key("segment_base").BeginArray();
    for (const BasePair& p : t.segment_base) {
      pair(p);
    }
    j.EndArray();
    j.Key("cache_enable").Flag(t.cache_enable);
    j.Key("pcie_base").Number(t.pcie_base);
    j.Key("segment_table");
    if (t.segment_table) {
      j.BeginArray();
      for (const BasePair& p : *t.segment_table) {
        pair(p);
      }
      j.EndArray();
    } else {
      j.Null();
    }
    j.EndObject();
  }
  return text.str();
}

// pcie_base is split into its low and high 32 bits so the same checks as for the segment pairs
// apply. An empty segment_table gets its own warning, since it is present but holds nothing.
std::vector<std::string> TopologyWarnings(const Topology& t) {
  std::vector<std::string> warnings;
  for (size_t i = 0; i < t.segment_base.size(); ++i) {
    BaseWarnings(Index("segment_base", i), t.segment_base[i].low, t.segment_base[i].high,
                 &warnings);
  }
  BaseWarnings("pcie_base", static_cast<uint32_t>(t.pcie_base),
               static_cast<uint32_t>(t.pcie_base >> 32), &warnings);
  if (t.segment_table) {
    for (size_t i = 0; i < t.segment_table->size(); ++i) {
      BaseWarnings(Index("segment_table", i), (*t.segment_table)[i].low, (*t.segment_table)[i].high,
                   &warnings);
    }
    if (t.segment_table->empty()) {
      warnings.push_back(
          "segment_table: [] is a table whose Length is 0, as null is: the module takes its "
          "built-in segment table");
    }
  }
  // The bus lookup has a StackBus row for sockets 0 to 2 alone: a present socket past them
  // stops every request for it.
  for (const auto& [key, map] : {std::pair{"socket_present_map", t.socket_present_map},
                                 std::pair{"fpga_present_map", t.fpga_present_map}}) {
    // Collects the sockets set in the map from the first one without a stack_bus row up to 31.
    // With three rows, a map of 0x38 gives 3, 4 and 5, a run worded "sockets 3 to 5 are"; 0x28
    // gives 3 and 5, worded "sockets 3 and 5 are"; one socket gives "socket 3 is".
    std::vector<uint32_t> rowless;
    for (uint32_t s = static_cast<uint32_t>(t.stack_bus.size()); s < 32; ++s) {
      if (((map >> s) & 1) != 0) {
        rowless.push_back(s);
      }
    }
    if (rowless.empty()) {
      continue;
    }
    std::string text = key;
    if (rowless.size() == 1) {
      text.append(": socket ").append(std::to_string(rowless[0])).append(" is");
    } else if (rowless.back() - rowless.front() + 1 == rowless.size()) {
      text.append(": sockets ").append(std::to_string(rowless.front()));
      text.append(" to ").append(std::to_string(rowless.back())).append(" are");
    } else {
      text.append(": sockets");
      for (uint32_t s : rowless) {
        text.append(s == rowless.front()  ? " "
                    : s == rowless.back() ? " and "
                                          : ", ")
            .append(std::to_string(s));
      }
      text.append(" are");
    }
    warnings.push_back(
        text.append(" present but stack_bus has rows for sockets 0 to 2 only: "
                    "every request there ends in a fatal stop (Invalid Socket Id)"));
  }
  // The device and function rules of box types 7, 8 and 11 divide the instance by it.
  if (t.instance_group_size == 0) {
    warnings.push_back(
        "instance_group_size: 0 stops every TYPE7, TYPE8 and TYPE11 request whose device or "
        "function divides the instance by it (Invalid Instance Group Size 0.)");
  }
  return warnings;
}

// Reads the whole file as text, then parses it with the path named in every message.
Topology LoadTopologyFile(const std::string& path) {
  return ParseTopologyText(ReadTextFile(path), path);
}

}  // namespace earlyio
