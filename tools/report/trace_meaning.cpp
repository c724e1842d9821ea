// SPDX-License-Identifier: Apache-2.0
#include "tools/report/trace_meaning.h"

#include <cstdio>

#include "common/register_layouts.h"
#include "startup/board_tables.h"
#include "startup/lpc_registers.h"
#include "startup/sio_registers.h"
#include "tools/vocabulary/hex_text.h"

namespace earlyio {

namespace {

constexpr uint16_t kConfigAddressPort = 0xCF8;
constexpr uint16_t kConfigDataPort = 0xCFC;
// An address word without this bit selects no configuration cycle; ConfigAddress and ConfigData
// both report that case instead of a register.
constexpr uint32_t kConfigEnable = regfield::cf8::kEnable.Mask();

// The configuration offset an address word in 0xCF8 selects (register bits 7:2).
constexpr uint32_t CfgOffsetOfWord(uint32_t word) {
  return regfield::cf8::Offset(word);
}

std::string Lanes(uint32_t first, uint32_t count) {
  // Lanes(0, 1) gives "byte 0" and Lanes(2, 2) gives "bytes 2-3".
  return count == 1 ? "byte " + std::to_string(first)
                    : "bytes " + std::to_string(first) + "-" + std::to_string(first + count - 1);
}

}  // namespace

const LpcBridgeRegister* BridgeRegisterAt(uint32_t cfg_address) {
  // Linear search; the first entry with this address wins.
  for (const LpcBridgeRegister& reg : LPC_BRIDGE_REGISTERS) {
    if (reg.Address == cfg_address) {
      return &reg;
    }
  }
  return nullptr;
}

std::string ConfigLocation(uint32_t cfg) {
  using namespace regfield::cfg;
  return Location(kBus.Get(cfg), kDevice.Get(cfg), kFunction.Get(cfg)) + " reg " +
         Hex(kRegister.Get(cfg), 2);
}

std::string BridgeRegisterName(uint32_t cfg_address) {
  const LpcBridgeRegister* reg = BridgeRegisterAt(cfg_address);
  return reg ? reg->Name : "";
}

std::string SioRegisterText(uint8_t index, uint8_t device) {
  // Indexes at or above SIO_FIRST_DEVICE_REGISTER belong to the selected logical device. A name
  // must match both the index and the kind, and since the loop does not stop, the last match wins.
  bool device_register = index >= SIO_FIRST_DEVICE_REGISTER;
  std::string name = device_register ? "device-specific" : "chip register";
  for (const SioRegisterName& known : SIO_REGISTER_NAMES) {
    if (known.Index == index && known.DeviceRegister == device_register) {
      name = known.Name;
    }
  }
  std::string where = device_register ? "logical device " + std::to_string(device) + " " : "";
  return where + "index " + Hex(index, 2) + " (" + name + ")";
}

std::string TraceMeaning::ConfigAddress(const sim::Access& a) {
  // A read of 0xCF8 is taken as saving it, and the word is kept so that a later write of the same
  // value can be recognised as its restore.
  if (a.op == sim::Op::In) {
    saved_cf8_ = a.value;
    return "save configuration address " + Hex(a.value, 8);
  }
  std::string text;
  // It is a restore only if the data port was used since the last select and the word equals the
  // saved one. The next Explain then calls an interrupt-off a restore.
  if (data_since_select_ && a.value == saved_cf8_) {
    text = "restore configuration address " + Hex(a.value, 8);
    just_restored_ = true;
  } else if ((a.value & kConfigEnable) == 0) {
    text = "configuration address " + Hex(a.value, 8) + ", no configuration cycle";
  } else {
    uint32_t cfg = CfgOffsetOfWord(a.value);
    std::string name = BridgeRegisterName(cfg);
    text = "select " + ConfigLocation(cfg) + (name.empty() ? "" : " " + name);
  }
  // Every write becomes the current address, including restores and disabled words, and a fresh
  // select waits for data again.
  cf8_ = a.value;
  data_since_select_ = false;
  return text;
}

std::string TraceMeaning::ConfigData(const sim::Access& a) {
  data_since_select_ = true;
  std::string verb = a.op == sim::Op::In ? "read " : "write ";
  // The lane is the byte within 0xCFC-0xCFF and is added to the selected offset: register 0x80
  // selected and a 16-bit access at 0xCFE reach register 0x82, "bytes 2-3".
  uint32_t lane = a.address - kConfigDataPort;
  uint32_t bytes = static_cast<uint32_t>(a.width) / 8;
  if ((cf8_ & kConfigEnable) == 0) {
    return verb + "data port " + Lanes(lane, bytes) + ", no configuration cycle selected";
  }
  uint32_t cfg = CfgOffsetOfWord(cf8_) + lane;
  std::string name = BridgeRegisterName(cfg);
  if (!name.empty()) {
    // Not null here, because the name came from the same lookup. A 16-bit access to a 32-bit
    // register is marked "(16 of its 32 bits)".
    const LpcBridgeRegister* reg = BridgeRegisterAt(cfg);
    if (reg->Width / 8 != bytes) {
      name += " (" + std::to_string(a.width) + " of its " + std::to_string(reg->Width) + " bits)";
    }
  }
  return verb + ConfigLocation(cfg) + (name.empty() ? "" : " " + name) + ", data port " +
         Lanes(lane, bytes);
}

std::string TraceMeaning::SuperIo(const sim::Access& a) {
  uint8_t value = static_cast<uint8_t>(a.value);
  bool index_port = a.address == SIO_INDEX_PORT;
  // Outside configuration mode, two entry-key writes to the index port in a row enter it. Any
  // other Super I/O port access in between starts the count again.
  if (!sio_config_) {
    if (a.op == sim::Op::Out && index_port && value == SIO_ENTRY_KEY) {
      if (sio_key_seen_) {
        sio_key_seen_ = false;
        sio_config_ = true;
        return "Super I/O entry key, second: configuration mode";
      }
      sio_key_seen_ = true;
      return "Super I/O entry key, first";
    }
    sio_key_seen_ = false;
    return "Super I/O port outside configuration mode";
  }
  if (index_port) {
    if (a.op == sim::Op::In) {
      return "Super I/O index read";
    }
    if (value == SIO_EXIT_KEY) {
      sio_config_ = false;
      return "Super I/O exit key: configuration mode left";
    }
    // The selected index is named with the logical device as it stands; later data-port accesses
    // use this index.
    sio_index_ = value;
    return "Super I/O select " + SioRegisterText(sio_index_, sio_device_);
  }
  std::string reg = SioRegisterText(sio_index_, sio_device_);
  if (a.op == sim::Op::In) {
    return reg + " -> " + Hex(value, 2);
  }
  sio_written_ = true;
  // The write is recorded before a logical-device select takes effect, so it carries the device
  // selected up to now.
  last_sio_write_ = {sio_index_ >= SIO_FIRST_DEVICE_REGISTER, sio_device_, sio_index_};
  if (sio_index_ == SIO_LOGICAL_DEVICE) {
    // Registers accessed from now on belong to the newly selected logical device.
    sio_device_ = value;
  }
  return reg + " <- " + Hex(value, 2);
}

std::string TraceMeaning::Explain(const sim::Access& a) {
  // just_restored_ and sio_written_ describe only the access just before, so both are cleared at
  // the start of each call.
  bool restored = just_restored_;
  just_restored_ = false;
  sio_written_ = false;
  switch (a.op) {
    case sim::Op::IrqDisable:
      return restored ? "interrupts restored (off)" : "interrupts off";
    case sim::Op::IrqEnable:
      return "interrupts restored (on)";
    case sim::Op::Load:
    case sim::Op::Store:
      for (const LpcBridgeRegister& reg : LPC_BRIDGE_REGISTERS) {
        // Memory accesses are named only when their address is a bridge register's mirror.
        if (reg.Mirror == a.address) {
          return std::string(a.op == sim::Op::Store ? "store " : "load ") + reg.MirrorName;
        }
      }
      return a.op == sim::Op::Store ? "memory store" : "memory load";
    case sim::Op::In:
    case sim::Op::Out:
      break;
  }
  // Only 32-bit accesses to 0xCF8 select an address; other widths there fall through to a plain
  // port line.
  if (a.address == kConfigAddressPort && a.width == 32) {
    return ConfigAddress(a);
  }
  // Any width at 0xCFC-0xCFF counts, and the address picks the lane.
  if (a.address >= kConfigDataPort && a.address < kConfigDataPort + 4) {
    return ConfigData(a);
  }
  // Super I/O ports count only with 8-bit accesses.
  if ((a.address == SIO_INDEX_PORT || a.address == SIO_DATA_PORT) && a.width == 8) {
    return SuperIo(a);
  }
  return "port " + Hex(a.address, 4);
}

std::vector<std::string> ExplainTrace(const std::vector<sim::Access>& trace) {
  TraceMeaning meaning;
  std::vector<std::string> lines;
  lines.reserve(trace.size());
  for (const sim::Access& access : trace) {
    lines.push_back(meaning.Explain(access));
  }
  return lines;
}

std::string TraceLine(uint32_t sequence, const sim::Access& access, const std::string& meaning) {
  char head[64];
  // The raw access is padded to 31 columns and the sequence number is right-aligned in 4, then the
  // meaning follows.
  std::snprintf(head, sizeof head, "%-31s %4u  ", sim::FormatAccess(access).c_str(), sequence);
  return head + meaning;
}

}  // namespace earlyio
