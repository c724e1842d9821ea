// SPDX-License-Identifier: Apache-2.0
#include "tools/docs/file_formats.h"

#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tools/input/board_file.h"
#include "tools/input/topology_file.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/json_out.h"

namespace earlyio::docs {

namespace {

using nlohmann::json;

// Each key's fourth value is true where its numbers are shown in hex, and FileFormats fills in the
// value a left-out key gets. superio.INDEX, with its capitalised last part, stands for every child
// of superio in ValueAt and ExampleText.
std::vector<FileKey> BoardKeys() {
  return {
      {"cpu.interrupts_enabled",
       "true or false",
       "The CPU's interrupt flag when the entry point is called.",
       false,
       {},
       {}},
      {"cpu.cf8",
       "number, 0x for hex",
       "Port 0xCF8, the configuration address the entry finds and must leave as it found it.",
       true,
       {},
       {}},
      {"lpc.io_decode",
       "number, 0x for hex",
       "The LPC bridge's LPC_IO_DECODE register (00:1f.0 offset 0x80, 16 bits) before the entry.",
       true,
       {},
       {}},
      {"lpc.io_enable",
       "number, 0x for hex",
       "The LPC bridge's LPC_IO_ENABLE register (offset 0x82, 16 bits) before the entry.",
       true,
       {},
       {}},
      {"lpc.gen_range",
       "list of up to 4 numbers, 0x for hex",
       "LPC_GEN_RANGE0 to LPC_GEN_RANGE3 (offsets 0x84 to 0x90, 32 bits each) before the entry; "
       "entries left out keep their value.",
       true,
       {},
       {}},
      {"superio.INDEX",
       "number, 0x for hex",
       "A Super I/O global register before the entry, INDEX being its index from 0x00 to 0x2f "
       "(0x07, the logical device select, is the script's to write and is refused).",
       true,
       {},
       {}},
  };
}

// Unlike the board keys, these keys also get the built-in topology's value from FileFormats.
std::vector<FileKey> TopologyKeys() {
  return {
      {"cpu_type", "number", "The host block's CPUType.", false, {}, {}},
      {"instance_group_size",
       "number",
       "The host block's InstanceGroupSize, by which the device and function rules of box types "
       "7, 8 and 11 divide the instance: 0 stops their requests, with a warning.",
       false,
       {},
       {}},
      {"socket_present_map",
       "number, 0x for hex",
       "Topology.SocketPresentMap: bit N marks socket N present. stack_bus has rows for sockets "
       "0 to 2 only: a present socket past them stops every request, with a warning.",
       true,
       {},
       {}},
      {"fpga_present_map",
       "number, 0x for hex",
       "Topology.FpgaPresentMap: bit N marks an FPGA in socket N (past socket 2, with a "
       "warning, as in socket_present_map).",
       true,
       {},
       {}},
      {"stack_bus",
       "up to 3 lists of up to 6 numbers",
       "Topology.StackBus: row N holds socket N's stack bus numbers.",
       false,
       {},
       {}},
      {"segment_base",
       "up to 2 [low, high] pairs, 0x for hex",
       "The host block's SegmentBaseLow and SegmentBaseHigh of segments 0 and 1.",
       true,
       {},
       {}},
      {"cache_enable", "true or false", "The host block's XlatCacheEnable.", false, {}, {}},
      {"pcie_base",
       "number, 0x for hex",
       "PCD token 9: the PCI Express configuration base.",
       true,
       {},
       {}},
      {"segment_table",
       "null, or a list of [low, high] pairs, 0x for hex",
       "PCD token 10: the segment table, entry N for segment N; null is a table whose Length "
       "is 0, and so is [], with a warning.",
       true,
       {},
       {}},
  };
}

// A value as the page shows it: numbers of a hex key in hex, lists element by element.
void WriteShown(JsonOut& out, const json& value, bool hex) {
  // Walks lists recursively and writes only non-negative integers, strings, booleans and null.
  // nlohmann parses a non-negative integer as unsigned, so an object or a negative or fractional
  // number reaches the throw.
  if (value.is_array()) {
    out.BeginArray();
    for (const json& element : value) {
      WriteShown(out, element, hex);
    }
    out.EndArray();
  } else if (value.is_number_unsigned()) {
    if (hex) {
      out.Text(Hex(value.get<uint64_t>(), 0));
    } else {
      out.Number(value.get<uint64_t>());
    }
  } else if (value.is_string()) {
    out.Text(value.get<std::string>());
  } else if (value.is_boolean()) {
    out.Flag(value.get<bool>());
  } else if (value.is_null()) {
    out.Null();
  } else {
    // The files hold no other values: nothing else is written.
    throw std::logic_error("a board or topology value that is not a number, text or list");
  }
}

std::string Shown(const json& value, bool hex) {
  std::ostringstream text;
  {
    // JsonOut lives in its own block so that it is gone before the text is read.
    JsonOut out(text);
    WriteShown(out, value, hex);
  }
  return text.str();
}

// The value at a dotted key of `doc`; for a capitalised last part, every child as "name: value".
std::string ValueAt(const json& doc, const FileKey& key) {
  const json* at = &doc;
  std::string rest = key.key;
  for (size_t dot; (dot = rest.find('.')) != std::string::npos; rest.erase(0, dot + 1)) {
    at = &at->at(rest.substr(0, dot));
  }
  if (!rest.empty() && rest[0] >= 'A' && rest[0] <= 'Z') {
    std::string out;
    for (const auto& [name, value] : at->items()) {
      out += (out.empty() ? "" : ", ") + name + ": " + Shown(value, key.hex);
    }
    return out.empty() ? "none" : out;
  }
  return Shown(at->at(rest), key.hex);
}

// Numbers as "0x" strings, in lists too.
void ToHex(json& value) {
  if (value.is_array()) {
    for (json& element : value) {
      ToHex(element);
    }
  } else if (value.is_number_unsigned()) {
    // The number is converted in place to text, which WriteShown then writes as a string whatever
    // its hex flag. Strings, booleans and null stay as they are.
    value = Hex(value.get<uint64_t>(), 0);
  }
}

// JSON text with an object's keys one a line (indented by two spaces a level) and lists on
// the line of their key, as the guides write such files.
void Lay(JsonOut& out, const json& value, const std::string& indent) {
  // Lists and scalars go through WriteShown whole, so a list stays on its key's line. Each object
  // member goes on a new line two spaces in from its object, and the closing brace returns to the
  // object's indent; members come in sorted key order, as nlohmann::json keeps them.
  if (!value.is_object() || value.empty()) {
    WriteShown(out, value, false);
    return;
  }
  out.Char('{');
  bool first = true;
  for (const auto& [name, child] : value.items()) {
    out.Raw(first ? "\n" : ",\n").Raw(indent).Raw("  ").String(name).Raw(": ");
    Lay(out, child, indent + "  ");
    first = false;
  }
  out.Char('\n').Raw(indent).Char('}');
}

std::string Laid(const json& value) {
  std::ostringstream text;
  {
    JsonOut out(text);
    Lay(out, value, "");
  }
  return text.str();
}

// A file as the tool writes it, with the hex keys' numbers written in hex and one key a line.
std::string ExampleText(const std::string& written, const std::vector<FileKey>& keys) {
  // Parses the tool's own output and rewrites the numbers of every hex key as "0x" strings, or for
  // a capitalised key those of each child of its parent. It then lays the result out one key a
  // line.
  json doc = json::parse(written);
  for (const FileKey& key : keys) {
    if (!key.hex) {
      continue;
    }
    json* at = &doc;
    std::string rest = key.key;
    for (size_t dot; (dot = rest.find('.')) != std::string::npos; rest.erase(0, dot + 1)) {
      at = &at->at(rest.substr(0, dot));
    }
    if (!rest.empty() && rest[0] >= 'A' && rest[0] <= 'Z') {
      for (json& child : *at) {
        ToHex(child);
      }
    } else {
      ToHex(at->at(rest));
    }
  }
  return Laid(doc);
}

// Collects the dotted path of every value that is not an object, lists counting as leaves: {"cpu":
// {"cf8": 1}} gives "cpu.cf8", and an empty object gives nothing.
void LeafKeys(const json& value, const std::string& path, std::vector<std::string>& out) {
  if (!value.is_object()) {
    out.push_back(path);
    return;
  }
  for (const auto& [name, child] : value.items()) {
    LeafKeys(child, path.empty() ? name : path + "." + name, out);
  }
}

}  // namespace

// json::parse throws on text that is not JSON; the keys come in sorted order within each object.
std::vector<std::string> JsonLeafKeys(const std::string& json_text) {
  std::vector<std::string> keys;
  LeafKeys(json::parse(json_text), "", keys);
  return keys;
}

std::vector<FileFormat> FileFormats() {
  FileFormat board{"board", "earlyio boot --board FILE",
                   "The simulated board's state before the module's entry point runs.", BoardKeys(),
                   ""};
  // The example is what the tool writes for a default BoardSetup.
  board.example = ExampleText(BoardText(BoardSetup{}), board.keys);
  // Reading an empty object and writing it back gives the value each key takes when a file leaves
  // it out.
  const json board_left_out = json::parse(BoardText(ParseBoardText("{}", "-")));
  for (FileKey& key : board.keys) {
    key.left_out = ValueAt(board_left_out, key);
  }
  FileFormat topology{"topology", "earlyio csr|pcie|map|whereis --topology FILE",
                      "The host data block, the PCD tokens 9 and 10 and the translation cache's "
                      "enable that the register commands put on the simulated board.",
                      TopologyKeys(), ""};
  topology.example = ExampleText(TopologyText(DefaultTopology()), topology.keys);
  const json topology_left_out = json::parse(TopologyText(ParseTopologyText("{}", "-")));
  // Each topology key also shows the value of the built-in topology, the one used when --topology
  // is not given.
  const json built_in = json::parse(TopologyText(DefaultTopology()));
  for (FileKey& key : topology.keys) {
    key.left_out = ValueAt(topology_left_out, key);
    key.built_in = ValueAt(built_in, key);
  }
  return {board, topology};
}

}  // namespace earlyio::docs
