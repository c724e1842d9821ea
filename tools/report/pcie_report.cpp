// SPDX-License-Identifier: Apache-2.0
#include "tools/report/pcie_report.h"

#include "common/register_layouts.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/report/fields.h"

namespace earlyio {

PcieReport MakePcieReport(uint32_t segment, uint32_t offset, uint32_t address,
                          const std::string& base_from, bool fallback) {
  using namespace regfield::cfg;
  // Only the configuration-offset bits are kept, and bus, device, function and register are all
  // read from this masked value.
  const uint32_t config = offset & regfield::kConfigOffset.FieldMask();
  // The base is the flat address less the masked offset: address 0x82054040 with offset 0x02054040
  // gives base 0x80000000. Only a pointer to base_from is kept, so that string must outlive the
  // report.
  return {segment,
          offset,
          kBus.Get(config),
          kDevice.Get(config),
          kFunction.Get(config),
          kRegister.Get(config),
          address - config,
          address,
          &base_from,
          fallback};
}

void WritePcieAnswer(JsonOut& json, const PcieReport& r) {
  WriteFields(json, r);
}

std::string PcieAnswerKeys() {
  // Fields dereferences base_from, so the zero-filled sample points at a static empty string
  // before its keys are taken.
  static const std::string kNoSource;
  PcieReport sample{};
  sample.base_from = &kNoSource;
  return KeyListText(KeysOf(sample));
}

void PrintJson(const PcieReport& report, std::ostream& out) {
  JsonOut json(out);
  WritePcieAnswer(json, report);
  json.EndLine();
}

void PrintText(const PcieReport& r, std::ostream& out) {
  out << "request    segment " << r.segment << ", offset " << Hex(r.offset, 8) << " ("
      << Location(r.bus, r.device, r.function) << ", register " << Hex(r.reg, 3) << ")\n";
  // base_from must point at a live string here.
  out << "base from  " << *r.base_from << "\n";
  out << "base       " << Hex(r.base, 8) << "\n";
  out << "address    " << Hex(r.address, 8) << "\n";
}

}  // namespace earlyio
