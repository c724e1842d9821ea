// SPDX-License-Identifier: Apache-2.0
// The access trace of the simulated board.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>

namespace sim {

enum class Op : uint8_t { In, Out, Load, Store, IrqDisable, IrqEnable };

struct Access {
  Op op;
  uint32_t address = 0;  // port or physical address
  int width = 0;         // 8, 16 or 32; 0 for interrupt events
  uint32_t value = 0;

  bool operator==(const Access&) const = default;
};

// Builders that read like the sequence a test expects.
inline Access In(uint16_t port, int width, uint32_t value) {
  return {Op::In, port, width, value};
}
inline Access Out(uint16_t port, int width, uint32_t value) {
  return {Op::Out, port, width, value};
}
inline Access Load(uint32_t address, int width, uint32_t value) {
  return {Op::Load, address, width, value};
}
inline Access Store(uint32_t address, int width, uint32_t value) {
  return {Op::Store, address, width, value};
}
inline Access IrqDisable() {
  return {Op::IrqDisable};
}
inline Access IrqEnable() {
  return {Op::IrqEnable};
}

const char* OpName(Op op);
// One line as `earlyio boot --trace` prints it, e.g. "out   0xcf8  32  0x8000f880".
std::string FormatAccess(const Access& access);
std::ostream& operator<<(std::ostream& out, const Access& access);

}  // namespace sim
