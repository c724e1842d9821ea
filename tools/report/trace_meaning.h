// SPDX-License-Identifier: Apache-2.0
// What each access of a boot trace means to the hardware: the configuration register a
// 0xCF8/0xCFC access reaches, the bridge register a mirror store copies, the Super I/O
// register an index/data access selects or writes, the interrupt-flag changes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/trace.h"
#include "startup/lpc_registers.h"

namespace earlyio {

// Reads a trace in order, keeping what earlier accesses selected: the address in 0xCF8, the
// Super I/O's configuration mode, index and logical device.
class TraceMeaning {
 public:
  std::string Explain(const sim::Access& access);

  // A Super I/O register written through the data port.
  struct SioWrite {
    bool device_register;
    uint8_t device, index;
  };
  // Whether the access just explained wrote a Super I/O register, and which.
  bool LastSioWrite(SioWrite* write) const {
    *write = last_sio_write_;
    return sio_written_;
  }

 private:
  std::string ConfigAddress(const sim::Access& access);
  std::string ConfigData(const sim::Access& access);
  std::string SuperIo(const sim::Access& access);

  uint32_t cf8_ = 0;
  uint32_t saved_cf8_ = 0;
  bool data_since_select_ = false;
  bool just_restored_ = false;
  bool sio_config_ = false;
  bool sio_key_seen_ = false;
  uint8_t sio_index_ = 0;
  uint8_t sio_device_ = 0;
  bool sio_written_ = false;
  SioWrite last_sio_write_{};
};

// One meaning per access, in order.
std::vector<std::string> ExplainTrace(const std::vector<sim::Access>& trace);

// "00:1f.0 reg 0x80" for a configuration offset bus << 20 | device << 15 | function << 12 | reg.
std::string ConfigLocation(uint32_t cfg_address);
// The module's description of the LPC bridge register at a configuration offset; nullptr
// when it has none.
const LpcBridgeRegister* BridgeRegisterAt(uint32_t cfg_address);
// The name of the LPC bridge register at a configuration offset, or "".
std::string BridgeRegisterName(uint32_t cfg_address);
// "index 0x07 (logical device select)" for a Super I/O register.
std::string SioRegisterText(uint8_t index, uint8_t device);

// The trace as `boot --trace` prints it: the raw columns, then the sequence number and the
// meaning.
std::string TraceLine(uint32_t sequence, const sim::Access& access, const std::string& meaning);

}  // namespace earlyio
