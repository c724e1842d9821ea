// SPDX-License-Identifier: Apache-2.0
// Super I/O chip on the index/data ports 0x2E/0x2F: 0x87 twice enters configuration mode,
// 0xAA leaves it; register 0x07 selects the logical device; indexes 0x30 and up belong to it.
#pragma once

#include <stdint.h>

#include <array>
#include <map>

namespace sim {

constexpr uint16_t kSioIndexPort = 0x2E;
constexpr uint16_t kSioDataPort = 0x2F;

struct SuperIo {
  bool config_mode = false;
  uint8_t index = 0;
  std::array<uint8_t, 0x30> global{};
  std::map<uint8_t, std::array<uint8_t, 256>> ldn;  // by logical device number

  uint8_t Read(uint16_t port);
  void Write(uint16_t port, uint8_t value);
  uint8_t LdnRegister(uint8_t device, uint8_t reg) const;

 private:
  bool entry_key_seen_ = false;
};

}  // namespace sim
