// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/number.h"
#include "tools/input/board_file.h"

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

// A register value within `max` (at most 32 bits): 0x or one digit when a string.
uint32_t Number(const json& value, uint32_t max, const std::string& where) {
  // JsonNumber throws an InputError naming `where` for any value above `max`, so the narrowing
  // cast keeps every accepted value; kHexValue only selects the kind its messages use.
  return static_cast<uint32_t>(JsonNumber(value, max, where, NumberKind::kHexValue));
}

// `where` is "FILE:" for the top object, else "FILE: cpu".
void CheckKeys(const json& object, std::initializer_list<std::string_view> keys,
               const std::string& where) {
  // A `where` ending in ':' marks the top object, so messages read "FILE: key: unknown key" there
  // and "FILE: cpu.key: unknown key" inside a section; either way the key path sits between the
  // first ": " and the next, where WithValuePosition looks for it.
  const bool top = where.back() == ':';
  if (!object.is_object()) {
    throw InputError(top ? where + " the file holds " + Shown(object) + ", not an object of keys"
                         : where + ": " + Shown(object) + " is not an object");
  }
  // Each key is compared against the whole allowed list, and the first unlisted one throws, with
  // DidYouMean adding a suggestion when a listed name is a typo away.
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view k : keys) {
      known = known || key == k;
    }
    if (!known) {
      throw InputError(where + (top ? " " : ".") + Excerpt(key) + ": unknown key" +
                       DidYouMean(key, keys));
    }
  }
}

// Every section and key is optional, and whatever the file leaves out keeps BoardSetup's default;
// each message starts with `at` so ParseBoardText can append the value's line and column.
BoardSetup ReadBoard(const std::string& text, const std::string& path) {
  json doc = ParseJsonFile(text, path);
  BoardSetup setup;
  const std::string at = InputName(path) + ":";
  CheckKeys(doc, {"cpu", "lpc", "superio"}, at);

  if (doc.contains("cpu")) {
    const json& cpu = doc["cpu"];
    CheckKeys(cpu, {"interrupts_enabled", "cf8"}, at + " cpu");
    if (cpu.contains("interrupts_enabled")) {
      // Only a JSON true or false is taken; 0, 1 or the string "true" are refused rather than
      // converted.
      if (!cpu["interrupts_enabled"].is_boolean()) {
        throw InputError(at + " cpu.interrupts_enabled: " + Shown(cpu["interrupts_enabled"]) +
                         " is not true or false");
      }
      setup.interrupts_enabled = cpu["interrupts_enabled"].get<bool>();
    }
    if (cpu.contains("cf8")) {
      setup.cf8 = Number(cpu["cf8"], 0xFFFFFFFF, at + " cpu.cf8");
    }
  }
  if (doc.contains("lpc")) {
    const json& lpc = doc["lpc"];
    CheckKeys(lpc, {"io_decode", "io_enable", "gen_range"}, at + " lpc");
    if (lpc.contains("io_decode")) {
      // The 0xFFFF limit passed to Number keeps this uint16_t cast lossless.
      setup.io_decode =
          static_cast<uint16_t>(Number(lpc["io_decode"], 0xFFFF, at + " lpc.io_decode"));
    }
    if (lpc.contains("io_enable")) {
      setup.io_enable =
          static_cast<uint16_t>(Number(lpc["io_enable"], 0xFFFF, at + " lpc.io_enable"));
    }
    if (lpc.contains("gen_range")) {
      const json& ranges = lpc["gen_range"];
      // A shorter list sets only its first entries: [1, 2] writes gen_range[0] and gen_range[1]
      // and leaves the other two at 0; the "[i]" in messages matches the path form
      // WithValuePosition understands.
      if (!ranges.is_array() || ranges.size() > 4) {
        throw InputError(at + " lpc.gen_range: " + Shown(ranges) +
                         " is not a list of at most 4 values");
      }
      for (size_t i = 0; i < ranges.size(); ++i) {
        setup.gen_range[i] =
            Number(ranges[i], 0xFFFFFFFF, at + " lpc.gen_range[" + std::to_string(i) + "]");
      }
    }
  }
  if (doc.contains("superio")) {
    const json& sio = doc["superio"];
    if (!sio.is_object()) {
      throw InputError(at + " superio: " + Shown(sio) + " is not an object");
    }
    // Keys here are parsed as numbers, so different key text can name one register; the JSON
    // reader's duplicate check compares only exact key text, and this map catches the rest.
    std::map<uint32_t, std::string> given;  // register: the key that set it
    for (const auto& [key, value] : sio.items()) {
      const std::string name = Excerpt(key);
      uint64_t index = 0;
      TextNumber read = ParseTextNumber(key, &index, NumberKind::kHexValue);
      if (read == TextNumber::kAmbiguous) {
        throw InputError(Ambiguous(at + " superio." + name, key, index));
      }
      // A key that is not a number, or names a register past 0x2F, is refused with the allowed
      // range.
      if (read != TextNumber::kOk || index > 0x2F) {
        throw InputError(at + " superio." + name + ": unknown key (a global register 0x00-0x2f)");
      }
      const uint32_t reg = static_cast<uint32_t>(index);
      // Register 0x07 lies inside the range but is refused on its own.
      if (reg == 0x07) {
        throw InputError(at + " superio." + name + ": the logical device select is not settable");
      }
      auto [earlier, first] = given.emplace(reg, name);
      if (!first) {
        throw InputError(at + " superio." + name + ": register " + Hex(reg, 2) +
                         " given twice (also as " + earlier->second + ")");
      }
      // Assigning through the map adds the register or replaces a default entry, and the 0xFF
      // limit keeps the uint8_t cast lossless.
      setup.superio_global[static_cast<uint8_t>(reg)] =
          static_cast<uint8_t>(Number(value, 0xFF, at + " superio." + name));
    }
  }
  return setup;
}

}  // namespace

// A message ReadBoard throws is rethrown with the value's line and column appended; one
// WithValuePosition cannot place comes back unchanged.
BoardSetup ParseBoardText(const std::string& text, const std::string& path) {
  try {
    return ReadBoard(text, path);
  } catch (const InputError& e) {
    throw InputError(WithValuePosition(e.what(), text, InputName(path)));
  }
}

BoardSetup LoadBoardFile(const std::string& path) {
  return ParseBoardText(ReadTextFile(path), path);
}

// Every field is written, defaults included, with super I/O registers keyed by Hex(reg, 2), so the
// text carries everything operator== compares. JsonOut lives in its own scope so it is destroyed
// before the text is taken.
std::string BoardText(const BoardSetup& setup) {
  std::ostringstream text;
  {
    JsonOut j(text);
    j.BeginObject().Key("cpu").BeginObject();
    j.Key("interrupts_enabled").Flag(setup.interrupts_enabled).Key("cf8").Number(setup.cf8);
    j.EndObject().Key("lpc").BeginObject();
    j.Key("io_decode").Number(setup.io_decode).Key("io_enable").Number(setup.io_enable);
    j.Key("gen_range").BeginArray();
    for (uint32_t range : setup.gen_range) {
      j.Number(range);
    }
    j.EndArray().EndObject().Key("superio").BeginObject();
    for (const auto& [reg, value] : setup.superio_global) {
      j.Key(Hex(reg, 2)).Number(value);
    }
    j.EndObject().EndObject();
  }
  return text.str();
}

// The LPC values go through Board's setters, while super I/O registers are written straight into
// superio.global; registers absent from the map keep whatever the board holds.
void ApplyBoard(const BoardSetup& setup, sim::Board& board) {
  board.interrupts_enabled = setup.interrupts_enabled;
  board.cf8 = setup.cf8;
  board.SetLpcIoDecode(setup.io_decode);
  board.SetLpcIoEnable(setup.io_enable);
  // All four slots are set, so a range the file omitted is set to 0 rather than left as it was.
  for (int i = 0; i < 4; ++i) {
    board.SetLpcGenRange(i, setup.gen_range[i]);
  }
  for (const auto& [reg, value] : setup.superio_global) {
    board.superio.global[reg] = value;
  }
}

}  // namespace earlyio
