// SPDX-License-Identifier: Apache-2.0
// The Super I/O registers a boot wrote, before and after, with what each value means.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/superio.h"
#include "sim/trace.h"

namespace earlyio {

struct SioRegisterChange {
  bool device_register;  // a register of logical device `device`, else a chip register
  uint8_t device, index;
  uint8_t before, after;
  std::string name;     // "logical device 5 index 0x60 (I/O base 0, high byte)"
  std::string meaning;  // of the value after, "I/O base 0 = 0x0060"; "" when unnamed
  std::string meaning_before;
};

// Every register the trace wrote through the data port, in the order of its first write.
std::vector<SioRegisterChange> SioChanges(const std::vector<sim::Access>& trace,
                                          const sim::SuperIo& before, const sim::SuperIo& after);

// Report lines, a header and one line a register.
std::vector<std::string> SioChangeLines(const std::vector<SioRegisterChange>& changes);

}  // namespace earlyio
