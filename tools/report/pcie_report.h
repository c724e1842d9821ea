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

// The answer's fields: the address, the request, where its low 28 bits land, the base and where
// it came from.
template <typename To>
void Fields(const PcieReport& r, To& to) {
  to.Number("address", r.address);
  to.Hex("address_hex", r.address, 8);
  to.Number("segment", r.segment);
  to.Number("offset", r.offset);
  to.Number("bus", r.bus);
  to.Number("device", r.device);
  to.Number("function", r.function);
  to.Number("register", r.reg);
  to.Number("base", r.base);
  to.Hex("base_hex", r.base, 8);
  to.Text("base_from", *r.base_from);
  to.Flag("fallback", r.fallback);
}

// The keys of the answer, as the help lists them: {"address", ..., "fallback"}.
std::string PcieAnswerKeys();

// The answer's JSON object, without the line's end.
void WritePcieAnswer(JsonOut& out, const PcieReport& report);

void PrintText(const PcieReport& report, std::ostream& out);
// One line.
void PrintJson(const PcieReport& report, std::ostream& out);

}  // namespace earlyio
