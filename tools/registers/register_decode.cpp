// SPDX-License-Identifier: Apache-2.0
#include "tools/registers/register_decode.h"

#include "common/register_layouts.h"
#include "tools/vocabulary/config_location.h"
#include "tools/vocabulary/input_error.h"
#include "tools/simulation/topology.h"
#include "tools/registers/box_names.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/registers/lpc_decode_text.h"

namespace earlyio {

namespace {

using regfield::BitField;
using regfield::Layout;

// The largest values an argument may take: a 32-bit word, and the 16-bit LPC registers.
constexpr uint64_t kWordMax = 0xFFFFFFFF;
constexpr uint64_t kHalfMax = 0xFFFF;

// Counts the hex digits needed to print `max`: 0xff gives 2, and both 0x7 and 0 give 1.
int HexDigits(uint32_t max) {
  int digits = 1;
  while ((max >>= 4) != 0) {
    ++digits;
  }
  return digits;
}

// Returns null when no field has the name. The Decode functions below dereference the result, so
// every name they pass must be a field of the layout.
DecodedField* FieldNamed(DecodedWord& word, std::string_view name) {
  for (DecodedField& field : word.fields) {
    if (field.name == name) {
      return &field;
    }
  }
  return nullptr;
}

// A warning for set bits that no field of the word names; `why` replaces "should be 0".
void WarnUnnamed(const Layout& layout, const DecodedWord& word, const char* why,
                 std::vector<std::string>* warnings) {
  // A null `why` gives the reserved wording ending in "should be 0". Any other `why`, even "",
  // only names the bits, with `why` appended.
  const bool reserved = why == nullptr;
  std::string text = UnnamedBitsText(word.name.c_str(), word.value, layout.Unnamed(),
                                     (layout.Width + 3) / 4, reserved);
  if (!text.empty()) {
    warnings->push_back(reserved ? text : text + why);
  }
}

// "00:1f.0+80": bus, device, function and register of a configuration offset, as setpci
// writes them; outside segment 0 with the segment first ("0001:00:1f.0+80").
std::string OffsetPlace(uint32_t offset, uint32_t segment = 0) {
  using namespace regfield::cfg;
  // The substr(2) drops the "0x" that Hex puts before the register number.
  return Location(segment, kBus.Get(offset), kDevice.Get(offset), kFunction.Get(offset)) + "+" +
         Hex(kRegister.Get(offset)).substr(2);
}

// A width code's meaning. Codes 0 to 3 are the element's size for every operation; from 4 up
// a single read or write moves 8 bytes, and only a block transfer reads the code's kind
// (FIFO, fill) and refuses 12 and up.
std::string WidthName(uint32_t code) {
  static constexpr const char* kSizes[] = {"8-bit", "16-bit", "32-bit", "64-bit"};
  if (code < std::size(kSizes)) {
    return kSizes[code];
  }
  static constexpr const char* kKinds[] = {"FIFO", "fill"};
  // Codes 4 to 11 pick the kind from code / 4 - 1 and the size from code % 4. For example, code 9
  // reads "block: fill 16-bit".
  std::string block = code < 12
                          ? std::string("block: ") + kKinds[code / 4 - 1] + " " + kSizes[code % 4]
                          : "block: refused (12 and up)";
  return "single read or write: 64-bit; " + block;
}

uint32_t OffsetOfLocation(const ConfigLocation& location, const std::string& at) {
  // Only a missing segment or segment 0 is accepted.
  if (location.segment.value_or(0) != 0) {
    throw InputError(at + ": a configuration offset holds no segment (decode pcie places one)");
  }
  return location.Offset();
}

uint32_t Cf8OfLocation(const ConfigLocation& location, const std::string& at) {
  if (location.segment.value_or(0) != 0) {
    throw InputError(at + ": port 0xcf8 reaches segment 0 only");
  }
  const uint32_t reg = location.reg.value_or(0);
  // The register must fit cf8's register field; an out-of-range register raises an InputError
  // naming the field's maximum.
  if (!regfield::cf8::kRegister.Fits(reg)) {
    throw InputError(at + ": port 0xcf8 selects registers 0x00 to " +
                     Hex(regfield::cf8::kRegister.Max(), 2) + " in steps of 4, not " + Hex(reg, 2));
  }
  return regfield::cf8::Word(location.Offset());
}

Decoded DecodeOffset(const std::vector<uint32_t>& values) {
  // The aggregate lists the name and the decoded words, then leaves the four remaining members
  // empty.
  Decoded out{"offset", {DecodeWord(regfield::kConfigOffset, values[0])}, {}, {}, {}, {}};
  out.notes.push_back("location " + OffsetPlace(values[0]));
  WarnUnnamed(regfield::kConfigOffset, out.words[0],
              ": bits 31:28 are not part of a configuration offset, and pcie ignores them",
              &out.warnings);
  return out;
}

Decoded DecodeCf8(const std::vector<uint32_t>& values) {
  const uint32_t word = values[0];
  Decoded out{"cf8", {DecodeWord(regfield::kCf8Word, word)}, {}, {}, {}, {}};
  // The enable bit changes only the wording, "selects" or "would select"; the location is decoded
  // either way.
  bool enabled = regfield::cf8::kEnable.Get(word) != 0;
  FieldNamed(out.words[0], "enable")->meaning =
      enabled ? "configuration cycles on" : "no configuration cycle";
  const uint32_t offset = regfield::cf8::Offset(word);
  out.notes.push_back(std::string(enabled ? "selects " : "would select ") + OffsetPlace(offset) +
                      ", configuration offset " + Hex(offset, 8) +
                      "; data port 0xcfc + n reaches register + n");
  WarnUnnamed(regfield::kCf8Word, out.words[0], nullptr, &out.warnings);
  return out;
}

Decoded DecodePcie(const std::vector<uint32_t>& values) {
  const uint32_t address = values[0];
  uint32_t base = 0;
  uint32_t segment = 0;  // known only when the built-in topology gave the base
  std::string source;
  if (values.size() > 1) {
    base = values[1];
    source = "base " + Hex(base, 8) + " (given)";
  } else {
    const Topology topology = DefaultTopology();
    bool found = false;
    std::string bases;
    // Stops at the first segment whose window holds the address. The bases text keeps every
    // segment tried, for the error message.
    for (uint32_t s = 0; s < topology.segment_base.size() && !found; ++s) {
      const uint32_t low = topology.segment_base[s].low;
      bases.append(bases.empty() ? "" : ", ").append("segment ");
      bases += std::to_string(s) + " at " + Hex(low, 8);
      // The subtraction is unsigned, so an address below `low` wraps to a large value and one
      // comparison checks both ends. With low 0x80000000, address 0x80100000 gives 0x100000, which
      // is inside.
      if (address - low <= regfield::kConfigOffset.FieldMask()) {
        base = low;
        segment = s;
        found = true;
        source = "segment " + std::to_string(s) + ", base " + Hex(base, 8) +
                 " (the built-in topology's host block)";
      }
    }
    if (!found) {
      throw InputError("address " + Hex(address, 8) +
                       " is in no segment of the built-in topology (" + bases +
                       "); give its segment base as the second value");
    }
  }
  // base + offset wraps modulo 2^32, as the module adds them.
  const uint32_t offset = address - base;
  // The same wrapped difference refuses an address below a given base as well as one past its
  // 0x10000000-byte window.
  if (offset > regfield::kConfigOffset.FieldMask()) {
    throw InputError("address " + Hex(address, 8) + " is " + Hex(offset, 8) +
                     " past the segment base " + Hex(base, 8) +
                     ": a segment's window holds 256 buses, 0x10000000 bytes");
  }
  // The first word is the raw address, shown with 8 digits; the second is the offset decoded field
  // by field.
  Decoded out{"pcie", {{"address", address, 8, {}}, DecodeWord(regfield::kConfigOffset, offset)},
              {},     {},
              {},     {}};
  out.notes.push_back(source);
  out.notes.push_back("location " + OffsetPlace(offset, segment));
  out.base = base;
  // The segment is reported only when the built-in topology supplied the base; with a given base
  // it stays unset, and the location is printed for segment 0.
  if (values.size() == 1) {
    out.segment = segment;
  }
  return out;
}

Decoded DecodeCsr(const std::vector<uint32_t>& values) {
  Decoded out{"csr", {DecodeWord(regfield::kCsrOffset, values[0])}, {}, {}, {}, {}};
  DecodedWord& offset = out.words[0];
  // BoxName prints a code beyond the known box types as its decimal number.
  FieldNamed(offset, "box")->meaning = BoxName(regfield::csr::kBox.Get(values[0]));
  FieldNamed(offset, "size_code")->meaning = WidthName(regfield::csr::kSize.Get(values[0]));
  WarnUnnamed(regfield::kCsrOffset, offset, nullptr, &out.warnings);
  // The optional second value is decoded as the record's location word.
  if (values.size() > 1) {
    out.words.push_back(DecodeWord(regfield::kCsrLocation, values[1]));
  }
  return out;
}

Decoded DecodeAttribute(const std::vector<uint32_t>& values) {
  Decoded out{"attribute", {DecodeWord(regfield::kAttribute, values[0])}, {}, {}, {}, {}};
  FieldNamed(out.words[0], "width_code")->meaning = WidthName(regfield::csr::kWidth.Get(values[0]));
  return out;
}

Decoded DecodeIoDecodeRegister(const std::vector<uint32_t>& values) {
  Decoded out{"io_decode", {DecodeWord(regfield::kIoDecode, values[0])}, {}, {}, {}, {}};
  const std::vector<DecodeFieldText> windows = DecodeIoDecode(static_cast<uint16_t>(values[0]));
  // Pairs each decoded window with the field at the same index, so DecodeIoDecode must yield one
  // entry per layout field in layout order.
  for (size_t i = 0; i < windows.size(); ++i) {
    out.words[0].fields[i].meaning =
        windows[i].ports.empty() ? "reserved" : "ports " + PortSpansText(windows[i].ports);
  }
  // Passing "" names any unnamed set bits without calling them reserved.
  WarnUnnamed(regfield::kIoDecode, out.words[0], "", &out.warnings);
  return out;
}

Decoded DecodeIoEnableRegister(const std::vector<uint32_t>& values) {
  // Without a second value, io_decode is taken as 0 for placing the serial, parallel and floppy
  // windows.
  const uint16_t io_decode = values.size() > 1 ? static_cast<uint16_t>(values[1]) : 0;
  Decoded out{"io_enable", {DecodeWord(regfield::kIoEnable, values[0])}, {}, {}, {}, {}};
  for (const EnableBitText& bit : DecodeIoEnable(static_cast<uint16_t>(values[0]), io_decode)) {
    // Only the set bits that name a window get a meaning; clear bits keep an empty one.
    FieldNamed(out.words[0], bit.name)->meaning = "ports " + PortSpansText(bit.ports);
  }
  out.notes.push_back("serial, parallel and floppy windows placed as io_decode " +
                      Hex(io_decode, 4) + " places them");
  WarnUnnamed(regfield::kIoEnable, out.words[0], "", &out.warnings);
  return out;
}

Decoded DecodeGenRangeRegister(const std::vector<uint32_t>& values) {
  Decoded out{"gen_range", {DecodeWord(regfield::kGenRange, values[0])}, {}, {}, {}, {}};
  const GenRangeText range = DecodeGenRange(values[0]);
  FieldNamed(out.words[0], "enable")->meaning = range.enabled ? "decodes" : "off";
  FieldNamed(out.words[0], "mask")->meaning = "address bits that do not matter";
  out.notes.push_back(std::string(range.enabled ? "ports " : "would decode ports ") +
                      PortSpansText(range.ports, 4));
  // Reuses DecodeGenRange's warnings, which already include any bits that belong to no field.
  out.warnings = range.warnings;
  return out;
}

}  // namespace

// Gives "2:0" for a multi-bit field and "12" for a one-bit field.
std::string BitRangeText(const BitField& field) {
  return field.High == field.Low ? std::to_string(field.High)
                                 : std::to_string(field.High) + ":" + std::to_string(field.Low);
}

DecodedWord DecodeWord(const Layout& layout, uint32_t value) {
  // The word's hex width is its layout width rounded up to whole digits.
  DecodedWord word{layout.Name, value, (layout.Width + 3) / 4, {}};
  for (const BitField& field : layout) {
    // Each field is printed with as many hex digits as its largest value needs.
    word.fields.push_back({field.Name, BitRangeText(field), field.Get(value),
                           HexDigits(field.Max()), "", field.ValueLow, field.Bits()});
  }
  return word;
}

// Each entry holds a name, help text, up to two layouts and two argument specs (an empty second
// entry when there is one), and the decoder. An argument's optional parser, as for cf8 and offset,
// also accepts a location text.
const DecodableRegister kDecodableRegisters[] = {
    {"cf8",
     "The configuration address word of port 0xcf8",
     {&regfield::kCf8Word},
     {{"WORD", "The address word, 0x0 to 0xffffffff, or the location BB:DD.F+REG it selects",
       kWordMax, Cf8OfLocation},
      {}},
     DecodeCf8},
    {"offset",
     "A configuration offset, bus << 20 | device << 15 | function << 12 | register",
     {&regfield::kConfigOffset},
     {{"OFFSET", "The offset, 0x0 to 0xffffffff, or its location BB:DD.F+REG", kWordMax,
       OffsetOfLocation},
      {}},
     DecodeOffset},
    {"pcie",
     "A flat PCI Express configuration address: its segment base, then the configuration "
     "offset past it",
     {&regfield::kConfigOffset},
     {{"ADDRESS", "The flat address, 0x0 to 0xffffffff", kWordMax},
      {"BASE",
       "The segment's configuration base (default: the segment of the built-in topology whose "
       "256 MiB window holds ADDRESS)",
       kWordMax}},
     DecodePcie},
    {"csr",
     "A CSR record's two words: CsrOffset, then BoxInstance | SocketId << 8 | Reserved << 16",
     {&regfield::kCsrOffset, &regfield::kCsrLocation},
     {{"CSR_OFFSET", "The record's first word, CsrOffset", kWordMax},
      {"LOCATION", "The record's second word (optional)", kWordMax}},
     DecodeCsr},
    {"attribute",
     "A record's Attribute word",
     {&regfield::kAttribute},
     {{"ATTRIBUTE", "The Attribute word", kWordMax}, {}},
     DecodeAttribute},
    {"io_decode",
     "The LPC bridge's 16-bit I/O decode register (LPC_IO_DECODE, 00:1f.0+80): where the "
     "serial, parallel and floppy windows sit",
     {&regfield::kIoDecode},
     {{"VALUE", "The register's value, 0x0 to 0xffff", kHalfMax}, {}},
     DecodeIoDecodeRegister},
    {"io_enable",
     "The LPC bridge's 16-bit I/O enable register (LPC_IO_ENABLE, 00:1f.0+82): one bit per "
     "window",
     {&regfield::kIoEnable},
     {{"VALUE", "The register's value, 0x0 to 0xffff", kHalfMax},
      {"IO_DECODE",
       "The io_decode value that places the serial, parallel and floppy windows "
       "(default 0)",
       kHalfMax}},
     DecodeIoEnableRegister},
    {"gen_range",
     "One of the LPC bridge's four 32-bit generic I/O range registers (LPC_GEN_RANGE0-3, "
     "00:1f.0+84 to +90)",
     {&regfield::kGenRange},
     {{"VALUE", "The register's value, 0x0 to 0xffffffff", kWordMax}, {}},
     DecodeGenRangeRegister},
};
const size_t kDecodableRegisterCount = std::size(kDecodableRegisters);

std::string RegisterHelp(const DecodableRegister& reg) {
  std::string text = reg.help;
  for (const regfield::Layout* layout : reg.layouts) {
    if (layout == nullptr) {
      continue;
    }
    // With one layout the field list follows ": ". With two, each list is introduced by "; " and
    // that layout's name.
    text += reg.layouts[1] == nullptr ? ": " : std::string("; ") + layout->Name + ": ";
    bool first = true;
    for (const BitField& field : *layout) {
      text.append(first ? "" : ", ").append(field.Name).append(" ").append(BitRangeText(field));
      first = false;
    }
  }
  return text;
}

}  // namespace earlyio
