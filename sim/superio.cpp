// SPDX-License-Identifier: Apache-2.0
#include "sim/superio.h"

namespace sim {

namespace {
constexpr uint8_t kEntryKey = 0x87;
constexpr uint8_t kExitKey = 0xAA;
constexpr uint8_t kLdnSelect = 0x07;
constexpr uint8_t kFirstDeviceRegister = 0x30;
}  // namespace

uint8_t SuperIo::Read(uint16_t port) {
  // Outside configuration mode both ports read 0xFF, whatever the index holds.
  if (!config_mode) {
    return 0xFF;
  }
  if (port == kSioIndexPort) {
    return index;
  }
  // Any port other than the index port acts as the data port here.
  if (index < kFirstDeviceRegister) {
    return global[index];
  }
  // Device registers come from the logical device currently selected in global register 0x07.
  return LdnRegister(global[kLdnSelect], index);
}

void SuperIo::Write(uint16_t port, uint8_t value) {
  if (!config_mode) {
    // Two entry keys in a row on the index port enter configuration mode.
    if (port == kSioIndexPort && value == kEntryKey) {
      if (entry_key_seen_) {
        config_mode = true;
        entry_key_seen_ = false;
      } else {
        entry_key_seen_ = true;
      }
    } else {
      // Any other write, including 0x87 on the data port, resets the sequence, so 0x87, 0x55, 0x87
      // does not enter.
      entry_key_seen_ = false;
    }
    return;
  }
  if (port == kSioIndexPort) {
    // The exit key is never stored as an index, so register 0xAA cannot be selected.
    if (value == kExitKey) {
      config_mode = false;
    } else {
      index = value;
    }
    return;
  }
  if (index < kFirstDeviceRegister) {
    global[index] = value;
  } else {
    // operator[] zero-fills a device's array on first write.
    ldn[global[kLdnSelect]][index] = value;
  }
}

uint8_t SuperIo::LdnRegister(uint8_t device, uint8_t reg) const {
  auto it = ldn.find(device);
  // An unwritten device reads 0 without being added to the map.
  return it == ldn.end() ? 0 : it->second[reg];
}

}  // namespace sim
