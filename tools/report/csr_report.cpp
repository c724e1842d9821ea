// SPDX-License-Identifier: Apache-2.0
#include "tools/report/csr_report.h"

#include <cstdio>

#include "common/register_layouts.h"
#include "tools/registers/box_names.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/report/fields.h"

namespace earlyio {

namespace {

// Indexed by the two-bit width code: 0 is 8-bit and 3 is 64-bit.
constexpr const char* kWidths[] = {"8-bit", "16-bit", "32-bit", "64-bit"};

}  // namespace

// Splits csr_offset into box, functional block, size and offset, and splits location into
// instance, socket and reserved, using the CSR layouts. The width comes from the answer's
// Attribute. Only a pointer to `stops` is kept, so the vector must outlive the report.
// cache_from_stop stays false unless the caller sets it.
CsrReport MakeCsrReport(uint32_t csr_offset, uint32_t location, const CsrAnswer& answer,
                        bool cache_enabled, const std::vector<sim::FatalRecord>& stops) {
  using namespace regfield::csr;
  return {csr_offset,
          location,
          kBox.Get(csr_offset),
          kFb.Get(csr_offset),
          kSize.Get(csr_offset),
          kOffset.Get(csr_offset),
          kInstance.Get(location),
          kSocket.Get(location),
          kReserved.Get(location),
          answer,
          kWidth.Get(answer.attribute),
          cache_enabled,
          &stops};
}

// The object comes from the Fields declaration, so the JSON and the key list cannot drift apart.
void WriteCsrAnswer(JsonOut& out, const CsrReport& report, std::string* messages) {
  WriteFields(out, report);
  if (messages != nullptr) {
    for (const sim::FatalRecord& stop : *report.stops) {
      stop.AppendMessage(messages);
      messages->push_back('\n');
    }
  }
}

// A zeroed sample is enough, because FieldKeys records every key whatever the values, including
// those under When. `stops` must still point at a real vector, since Fields dereferences it.
std::string CsrAnswerKeys() {
  static const std::vector<sim::FatalRecord> kNoStops;
  CsrReport sample{};
  sample.stops = &kNoStops;
  return KeyListText(KeysOf(sample));
}

void PrintJson(const CsrReport& report, std::ostream& out) {
  JsonOut json(out);
  WriteCsrAnswer(json, report);
  json.EndLine();
}

void PrintText(const CsrReport& r, std::ostream& out) {
  const CsrAnswer& a = r.answer;
  const std::vector<sim::FatalRecord>& stops = *r.stops;
  out << "request    box " << BoxName(r.box) << " (type " << r.box << "), instance " << r.instance
      << ", functional block " << r.fb << ", socket " << r.socket << ", offset " << Hex(r.offset, 3)
      << ", " << kWidths[r.size_code];
  if (r.reserved != 0) {
    out << ", reserved " << Hex(r.reserved, 4);
  }
  out << "\n";
  out << "record     CsrOffset " << Hex(r.csr_offset, 8) << ", location " << Hex(r.location, 8)
      << "\n";
  // On a cache hit no lookup ran, so the bus, device, function and segment fields hold nothing to
  // show.
  if (a.cache_hit) {
    out << "location   not looked up: the cache held this page\n";
  } else {
    out << "location   " << Location(a.segment, a.bus, a.device, a.function) << " (bus "
        << Hex(a.bus, 2) << ", device " << Hex(a.device, 2) << ", function " << Hex(a.function, 1)
        << ")\n";
    out << "segment    " << a.segment << ", base " << Hex(a.segment_base, 8)
        << (a.base_fallback ? " (a fallback: the PCI Express base, PCD token 9; the host "
                              "block's base for this segment is 0 or missing)"
                            : "")
        << "\n";
  }
  if (stops.empty()) {
    out << "address    " << Hex(a.address, 8) << "\n";
  } else {
    out << "address    none: the translation ended in a fatal stop\n";
  }
  // A width code of 4 or more prints "?" instead of reading past kWidths.
  out << "width      " << (r.width_code < 4 ? kWidths[r.width_code] : "?") << " (Attribute "
      << Hex(a.attribute, 8) << ")\n";
  out << "cache      " << (a.cache_hit ? "hit" : "miss") << " ("
      << (r.cache_enabled ? "enabled" : "disabled") << ")"
      << (r.cache_from_stop ? ": filled by a translation that ended in a fatal stop" : "") << "\n";
  // Several stops are numbered, so that two with one text read as two.
  for (size_t i = 0; i < stops.size(); ++i) {
    char label[16];
    // With one stop, the empty number pads to "fatal" followed by six spaces. With several, "fatal
    // 1" is padded to the same width, so the messages line up.
    std::snprintf(label, sizeof label, "fatal %-5s",
                  stops.size() == 1 ? "" : std::to_string(i + 1).c_str());
    out << label << stops[i].Message() << "\n";
  }
}

}  // namespace earlyio
