// SPDX-License-Identifier: Apache-2.0
#include "tools/registers/lpc_decode_text.h"

#include "common/register_layouts.h"
#include "startup/lpc_registers.h"
#include "tools/registers/register_decode.h"
#include "tools/vocabulary/hex_text.h"

namespace earlyio {

namespace {

// The entry count of LPC_WINDOW_BASES, which bounds the index that DecodeIoDecode uses in
// LPC_WINDOW_PORTS.
constexpr uint32_t kDecodeCount = sizeof(LPC_WINDOW_BASES) / sizeof(LPC_WINDOW_BASES[0]);

// Copies only the first Count spans of the fixed-size LpcPorts table.
std::vector<PortSpan> Spans(const LpcPorts& ports) {
  std::vector<PortSpan> spans;
  for (uint32_t i = 0; i < ports.Count; ++i) {
    spans.push_back({ports.Span[i].First, ports.Span[i].Last});
  }
  return spans;
}

// Returns the position of the highest set bit: 0x10 gives 4. A mask of 0 also gives 0.
uint32_t BitNumber(uint32_t mask) {
  uint32_t bit = 0;
  while ((mask >> bit) > 1) {
    ++bit;
  }
  return bit;
}

// As few digits as the port needs, at least two: 0x2e, 0x3f8, 0x0a00 stays four for
// generic windows (their base is a 16-bit field).
std::string PortHex(uint32_t port, int digits) {
  // With digits 0 the width follows the port's size: 0x2e gives 2, 0x3f8 gives 3 and 0x1000 gives
  // 4.
  if (digits == 0) {
    digits = port > 0xFFF ? 4 : port > 0xFF ? 3 : 2;
  }
  return Hex(port, digits);
}

}  // namespace

std::string PortSpansText(const std::vector<PortSpan>& spans, int digits) {
  std::string text;
  for (const PortSpan& span : spans) {
    // Puts ", " before every span except the first.
    text += text.empty() ? "" : ", ";
    text += PortHex(span.first, digits);
    if (span.last != span.first) {
      text += '-';
      text += PortHex(span.last, digits);
    }
  }
  // An empty list prints "none", never an empty string.
  return text.empty() ? "none" : text;
}

std::vector<DecodeFieldText> DecodeIoDecode(uint16_t value) {
  std::vector<DecodeFieldText> fields;
  // Walks the layout's fields and LPC_IO_DECODE_FIELDS in parallel by index, so both tables must
  // list the fields in the same order.
  for (size_t i = 0; i < regfield::kIoDecode.Count; ++i) {
    const LpcDecodeFieldInfo& info = LPC_IO_DECODE_FIELDS[i];
    const regfield::BitField& bits = regfield::kIoDecode.Fields[i];
    DecodeFieldText field{bits.Name, BitRangeText(bits), bits.Get(value), {}};
    // A code past the field's base count, or past the end of the window table, leaves ports empty,
    // which the line writers print as "reserved".
    if (field.code < info.Bases.Count && info.Bases.First + field.code < kDecodeCount) {
      field.ports = Spans(LPC_WINDOW_PORTS[info.Bases.First + field.code]);
    }
    fields.push_back(field);
  }
  return fields;
}

std::vector<EnableBitText> DecodeIoEnable(uint16_t value, uint16_t io_decode) {
  std::vector<DecodeFieldText> decode = DecodeIoDecode(io_decode);
  std::vector<EnableBitText> bits;
  for (const LpcEnableBitInfo& info : LPC_IO_ENABLE_BITS) {
    if ((value & info.Mask) == 0) {
      continue;
    }
    // A negative Decode means the window has fixed ports; otherwise it indexes the decoded
    // io_decode field that places the window.
    bits.push_back({info.Name, BitNumber(info.Mask),
                    info.Decode < 0 ? Spans(info.Ports) : decode[info.Decode].ports});
  }
  return bits;
}

uint16_t UnnamedEnableBits(uint16_t value) {
  for (const LpcEnableBitInfo& info : LPC_IO_ENABLE_BITS) {
    // Clears every named window's mask, so what is left are the set bits that no window names.
    value = static_cast<uint16_t>(value & ~info.Mask);
  }
  return value;
}

GenRangeText DecodeGenRange(uint32_t value) {
  GenRangeText range{};
  range.enabled = regfield::lpc::kGenRangeEnable.Get(value) != 0;
  range.base = regfield::lpc::kGenRangeBase.Get(value);
  range.mask = regfield::lpc::kGenRangeMask.Get(value);
  // Only address bits 7:2 can be masked, so every claimed port lies in the base's 256-port
  // block: walk it and join the ports into spans.
  uint32_t block = range.base & 0xFF00;
  // Bits 1:0 are always ignored because the base holds bits 15:2. For example, base 0x2e8 with
  // mask 0x04 ignores 0x07 and claims 0x2e8-0x2ef.
  uint32_t ignored = range.mask | 0x3;
  for (uint32_t port = block; port < block + 0x100; ++port) {
    if (((port ^ range.base) & ~ignored & 0xFFFF) != 0) {
      continue;
    }
    // A port that follows the last span directly extends that span; any gap starts a new span.
    if (!range.ports.empty() && range.ports.back().last + 1 == port) {
      range.ports.back().last = port;
    } else {
      range.ports.push_back({port, port});
    }
  }
  // A mask of low ones (0, 0x04, 0x0c, ... 0xfc) with a base aligned to it is one span.
  uint32_t low_ones = range.mask | 0x3;
  // A run of low ones plus one is a power of two with no bits in common. For mask 0x0c: 0x0f &
  // 0x10 = 0, one span. For mask 0x08: 0x0b & 0x0c = 0x08, not one span.
  bool one_span = (low_ones & (low_ones + 1)) == 0;
  // Only one of the two warnings is given; alignment is checked only when the mask is a run of low
  // ones.
  if (range.enabled && !one_span) {
    range.warnings.push_back("mask " + Hex(range.mask, 2) +
                             " is not a run of low ones: the ports are not one span");
  } else if (range.enabled && (range.base & range.mask) != 0) {
    range.warnings.push_back("base " + Hex(range.base, 4) + " is not aligned to mask " +
                             Hex(range.mask, 2) + ": its bits under the mask are ignored");
  }
  if (std::string unnamed = UnnamedBitsText("gen_range", value, regfield::kGenRange.Unnamed(), 8);
      !unnamed.empty()) {
    range.warnings.push_back(unnamed);
  }
  return range;
}

std::string UnnamedBitsText(const char* name, uint32_t value, uint32_t unnamed, int digits,
                            bool reserved) {
  // Only bits that are both set in `value` and unnamed in the layout are reported.
  const uint32_t set = value & unnamed;
  if (set == 0) {
    return "";
  }
  std::string text = std::string(name) + " bits " + Hex(set, digits) + " belong to no field";
  if (!reserved) {
    return text;
  }
  // The runs of unnamed bits, high to low: "bits 30:24 and 1:0", "bit 12".
  std::vector<std::string> runs;
  // Scans from bit 31 down. Each run of unnamed bits is recorded as high:low, then `bit = low`
  // lets the loop's decrement continue just below the run.
  for (int bit = 31; bit >= 0; --bit) {
    if (((unnamed >> bit) & 1) == 0) {
      continue;
    }
    int low = bit;
    while (low > 0 && ((unnamed >> (low - 1)) & 1) != 0) {
      --low;
    }
    runs.push_back(low == bit ? std::to_string(bit)
                              : std::to_string(bit) + ":" + std::to_string(low));
    bit = low;
  }
  // The singular "bit" is used only when there is a single one-bit run.
  text += runs.size() == 1 && runs[0].find(':') == std::string::npos ? " (bit " : " (bits ";
  for (size_t i = 0; i < runs.size(); ++i) {
    // For runs 30:24, 12 and 1:0 the separators give "bits 30:24, 12 and 1:0".
    text += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
  }
  return text + " should be 0)";
}

std::vector<std::string> IoDecodeLines(const std::vector<DecodeFieldText>& fields) {
  std::vector<std::string> lines;
  for (const DecodeFieldText& field : fields) {
    // snprintf cuts any line past 119 characters to fit the buffer.
    char line[120];
    // A one-bit field's range text has no colon, for example "12".
    bool one_bit = field.bits.find(':') == std::string::npos;
    std::snprintf(line, sizeof line, "%-10s %-4s %-4s code %u: %s", field.name.c_str(),
                  one_bit ? "bit" : "bits", field.bits.c_str(), field.code,
                  field.ports.empty() ? "reserved" : PortSpansText(field.ports).c_str());
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> IoDecodeLines(uint16_t value) {
  return IoDecodeLines(DecodeIoDecode(value));
}

std::vector<std::string> IoEnableLines(const std::vector<EnableBitText>& bits, uint16_t unnamed) {
  std::vector<std::string> lines;
  for (const EnableBitText& bit : bits) {
    char line[120];
    std::snprintf(line, sizeof line, "%-10s bit  %-4u %s", bit.name.c_str(), bit.bit,
                  PortSpansText(bit.ports).c_str());
    lines.push_back(line);
  }
  // If no named window bit is set, a single line says so.
  if (lines.empty()) {
    lines.push_back("no window enabled");
  }
  if (unnamed != 0) {
    // The unnamed bits are passed as both value and mask with reserved off, so the text names them
    // without saying they should be 0.
    lines.push_back(UnnamedBitsText("io_enable", unnamed, unnamed, 4, false));
  }
  return lines;
}

std::vector<std::string> IoEnableLines(uint16_t value, uint16_t io_decode) {
  return IoEnableLines(DecodeIoEnable(value, io_decode), UnnamedEnableBits(value));
}

std::vector<std::string> GenRangeLines(const GenRangeText& range) {
  std::string head = std::string(range.enabled ? "enabled" : "disabled") + ", base " +
                     Hex(range.base, 4) + ", mask " + Hex(range.mask, 2);
  std::vector<std::string> lines;
  // The claimed ports are listed only when the range is enabled.
  lines.push_back(range.enabled ? head + ": ports " + PortSpansText(range.ports, 4) : head);
  for (const std::string& warning : range.warnings) {
    lines.push_back("warning: " + warning);
  }
  return lines;
}

std::vector<std::string> GenRangeLines(uint32_t value) {
  return GenRangeLines(DecodeGenRange(value));
}

}  // namespace earlyio
