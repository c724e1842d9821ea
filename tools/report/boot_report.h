// SPDX-License-Identifier: Apache-2.0
// What `earlyio boot` found: the entry's status, the LPC bridge's registers before and after
// with their mirrors and decoded fields, the windows the entry did not open or narrowed, the
// Super I/O's registers, the CPU state and the trace; with its text and JSON renderers.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/board.h"
#include "sim/trace.h"
#include "startup/sio_registers.h"
#include "tools/registers/lpc_decode_text.h"
#include "tools/report/superio_report.h"

namespace earlyio {

// Registers of the keyboard controller's logical device that the script programs, and the
// chip registers it writes.
inline constexpr uint8_t kKbcRegisters[] = {
    SIO_ACTIVATE,     SIO_IO_BASE0_HIGH, SIO_IO_BASE0_LOW, SIO_IO_BASE1_HIGH,
    SIO_IO_BASE1_LOW, SIO_INTERRUPT0,    SIO_INTERRUPT1,   SIO_DEVICE_REGISTER_F0};
inline constexpr uint8_t kScriptGlobals[] = {SIO_CHIP_REGISTER_24, SIO_CHIP_REGISTER_2A};

// A window of the board table that no bridge register decodes after the entry, or ports the
// entry narrowed, and why.
struct MissingWindow {
  PortSpan ports;
  std::string reason;
};

// The decoded fields of one bridge register after the entry.
enum class BridgeFields { kIoDecode, kIoEnable, kGenRange };

// One bridge register the module writes, in report order.
struct BridgeRegisterReport {
  std::string name;  // "LPC_IO_DECODE"
  std::string key;   // its JSON name; the four general ranges share "gen_range"
  bool listed;       // one of a list under its JSON name
  uint32_t offset;   // in the bridge's configuration space
  int width;         // bits
  uint32_t before, after;
  sim::MirrorRegister mirror;
  uint32_t mirror_address;
  BridgeFields fields;
  int range;  // 0-3 for a general range
};

// The Super I/O registers the script writes.
struct SuperIoState {
  bool config_mode;
  uint8_t global[std::size(kScriptGlobals)];
  uint8_t kbc[std::size(kKbcRegisters)];
  uint8_t Kbc(uint8_t reg) const;
};

struct CpuState {
  bool interrupts_enabled;
  uint32_t cf8;
};

struct BootReport {
  uint32_t status;
  std::vector<MissingWindow> not_opened;
  std::vector<MissingWindow> narrowed;
  std::vector<BridgeRegisterReport> bridge;
  // The after values' fields.
  std::vector<DecodeFieldText> io_decode_fields;
  std::vector<EnableBitText> io_enable_bits;
  uint16_t io_enable_other_bits;  // set bits of LPC_IO_ENABLE that name no window
  std::vector<GenRangeText> gen_ranges;
  SuperIoState superio_before, superio;
  std::vector<SioRegisterChange> superio_changes;
  CpuState cpu_before, cpu;
  bool with_trace;
  std::vector<sim::Access> trace;
  std::vector<std::string> trace_meanings;  // one an access
};

SuperIoState SuperIoStateOf(const sim::SuperIo& sio);

void PrintText(const BootReport& report, std::ostream& out);
// One JSON document, two spaces a level.
void PrintJson(const BootReport& report, std::ostream& out);

}  // namespace earlyio
