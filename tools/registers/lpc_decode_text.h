// SPDX-License-Identifier: Apache-2.0
// The LPC bridge's decode, enable and generic range registers explained: each named field
// with the ports it opens, from the register layouts of startup/lpc_registers.h.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace earlyio {

// "cf8 bits 0x40000003 belong to no field (bits 30:24 and 1:0 should be 0)": the set bits of
// `value` that no field of the register named `name` holds, `unnamed` its bits that no field
// names, in one wording for every register; "" when none is set. Without `reserved` the
// bits are only named (the bridge may give them a meaning the layout does not).
std::string UnnamedBitsText(const char* name, uint32_t value, uint32_t unnamed, int digits,
                            bool reserved = true);

// Ports first..last.
struct PortSpan {
  uint32_t first, last;
  bool operator==(const PortSpan&) const = default;
};

// "0x3f8-0x3ff, 0x7bc" (a span of one port is one number); `digits` 0 uses as few hex
// digits as each port needs.
std::string PortSpansText(const std::vector<PortSpan>& spans, int digits = 0);

// One field of LPC_IO_DECODE: its code and the ports that code places the window at (empty
// for a reserved code).
struct DecodeFieldText {
  std::string name;
  std::string bits;  // "2:0", "12"
  uint32_t code;
  std::vector<PortSpan> ports;
};
std::vector<DecodeFieldText> DecodeIoDecode(uint16_t value);

// One set bit of LPC_IO_ENABLE: the window's name and the ports it opens, those of the
// LPC_IO_DECODE field that places it (read from `io_decode`) or its fixed ports.
struct EnableBitText {
  std::string name;
  uint32_t bit;
  std::vector<PortSpan> ports;
};
std::vector<EnableBitText> DecodeIoEnable(uint16_t value, uint16_t io_decode);
// Set bits of LPC_IO_ENABLE that name no window.
uint16_t UnnamedEnableBits(uint16_t value);

// An LPC_GEN_RANGE value: base and mask, and the ports the bridge claims for them.
struct GenRangeText {
  bool enabled;
  uint32_t base;  // bits 15:2
  uint32_t mask;  // address bits 7:2 that do not matter
  std::vector<PortSpan> ports;
  std::vector<std::string> warnings;
};
GenRangeText DecodeGenRange(uint32_t value);

// Indented lines for a report: the register's fields after its hex value, from the value or
// from its decoded fields.
std::vector<std::string> IoDecodeLines(uint16_t value);
std::vector<std::string> IoDecodeLines(const std::vector<DecodeFieldText>& fields);
std::vector<std::string> IoEnableLines(uint16_t value, uint16_t io_decode);
std::vector<std::string> IoEnableLines(const std::vector<EnableBitText>& bits, uint16_t unnamed);
std::vector<std::string> GenRangeLines(uint32_t value);
std::vector<std::string> GenRangeLines(const GenRangeText& range);

}  // namespace earlyio
