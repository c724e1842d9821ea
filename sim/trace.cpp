// SPDX-License-Identifier: Apache-2.0
#include "sim/trace.h"

#include <cstdio>

namespace sim {

const char* OpName(Op op) {
  switch (op) {
    case Op::In:
      return "in";
    case Op::Out:
      return "out";
    case Op::Load:
      return "load";
    case Op::Store:
      return "store";
    case Op::IrqDisable:
      return "irq_disable";
    case Op::IrqEnable:
      return "irq_enable";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::string FormatAccess(const Access& access) {
  char line[80];
  // Interrupt events carry no address, width or value, so only the name is printed.
  if (access.width == 0) {
    std::snprintf(line, sizeof line, "%s", OpName(access.op));
  } else {
    bool port = access.op == Op::In || access.op == Op::Out;
    // The value gets width/4 hex digits, e.g. a 16-bit access prints four; ports use a 4-wide
    // field, memory eight digits.
    std::snprintf(line, sizeof line, port ? "%-5s 0x%-4x %2d  0x%0*x" : "%-5s 0x%08x %2d  0x%0*x",
                  OpName(access.op), access.address, access.width, access.width / 4, access.value);
  }
  return line;
}

std::ostream& operator<<(std::ostream& out, const Access& access) {
  return out << FormatAccess(access);
}

}  // namespace sim
