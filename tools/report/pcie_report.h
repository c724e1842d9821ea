// SPDX-License-Identifier: Apache-2.0
// What `earlyio pcie` found for one request: the configuration offset and segment asked for,
// the base the module took and where it came from, and the flat address; with its text and
// JSON renderers. A batch line's answer is the same JSON object.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>

#include "tools/vocabulary/json_out.h"

namespace earlyio {

struct PcieReport {
  uint32_t segment;
  uint32_t offset;                      // as given; the module reads bits 27:0
  uint32_t bus, device, function, reg;  // of those bits
  uint32_t base;
  uint32_t address;
  const std::string* base_from;  // where the base came from, in words
  bool fallback;                 // the PCI Express base (PCD token 9) stood in
};

PcieReport MakePcieReport(uint32_t segment, uint32_t offset, uint32_t address,
                          const std::string& base_from, bool fallback);

// {"address", "address_hex", "segment", "offset", "bus", "device", "function", "register",
// "base", "base_hex", "base_from", "fallback"}, without the line's end.
void WritePcieAnswer(JsonOut& out, const PcieReport& report);

void PrintText(const PcieReport& report, std::ostream& out);
// One line.
void PrintJson(const PcieReport& report, std::ostream& out);

}  // namespace earlyio
