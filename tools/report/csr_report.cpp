// SPDX-License-Identifier: Apache-2.0
#include "tools/report/csr_report.h"

#include <cstdio>

#include "common/register_layouts.h"
#include "tools/report/box_names.h"
#include "tools/report/hex_text.h"
#include "tools/report/json_fields.h"

namespace earlyio {

namespace {

constexpr const char* kWidths[] = {"8-bit", "16-bit", "32-bit", "64-bit"};

}  // namespace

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

void WriteCsrAnswer(JsonOut& out, const CsrReport& report, std::string* messages) {
  const CsrAnswer& answer = report.answer;
  const std::vector<sim::FatalRecord>& fatal_stops = *report.stops;
  out.Raw("{\"box\": ").String(BoxName(report.box)).Raw(", \"box_type\": ").Uint(report.box);
  out.Raw(", \"instance\": ").Uint(report.instance);
  out.Raw(", \"fb\": ").Uint(report.fb);
  out.Raw(", \"socket\": ").Uint(report.socket);
  out.Raw(", \"offset\": ").Uint(report.offset);
  out.Raw(", \"size\": ").Uint(8u << report.size_code);
  out.Raw(", \"reserved\": ").Uint(report.reserved);
  out.Raw(", \"csr_offset\": ").Uint(report.csr_offset);
  out.Raw(", \"location\": ").Uint(report.location).Raw(", ");
  if (fatal_stops.empty()) {
    out.Raw("\"address\": ").Uint(answer.address);
    out.Raw(", \"address_hex\": ").String(Hex(answer.address, 8));
  } else {
    // The module's answer after a fatal stop is no register's address.
    out.Raw("\"address\": null, \"address_hex\": null");
  }
  out.Raw(", \"attribute\": ").Uint(answer.attribute);
  out.Raw(", \"width\": ").Uint(8u << report.width_code);
  out.Raw(", \"cache_hit\": ").Bool(answer.cache_hit);
  out.Raw(", \"cache_enabled\": ").Bool(report.cache_enabled);
  if (answer.cache_hit) {
    out.Raw(", \"cache_from_stop\": ").Bool(report.cache_from_stop);
  } else {
    WriteBusDeviceFunction(out, answer.bus, answer.device, answer.function);
    out.Raw(", \"segment\": ").Uint(answer.segment);
    out.Raw(", \"base\": ").Uint(answer.segment_base);
    out.Raw(", \"base_hex\": ").String(Hex(answer.segment_base, 8));
    out.Raw(", \"fallback\": ").Bool(answer.base_fallback);
  }
  out.Raw(", \"fatal\": [");
  // Each message is made once, on the end of *messages (or of a scratch string), and the JSON
  // takes it from there.
  std::string scratch;
  std::string& text = messages != nullptr ? *messages : scratch;
  for (size_t i = 0; i < fatal_stops.size(); ++i) {
    const sim::FatalRecord& stop = fatal_stops[i];
    out.Raw(i == 0 ? "{\"format\": " : ", {\"format\": ").String(stop.format);
    out.Raw(", \"args\": [");
    for (size_t a = 0; a < stop.args.size(); ++a) {
      if (a > 0) {
        out.Raw(", ");
      }
      out.Uint(stop.args[a]);
    }
    const size_t start = text.size();
    stop.AppendMessage(&text);
    out.Raw("], \"message\": ").String(std::string_view(text).substr(start)).Char('}');
    text.push_back('\n');
  }
  out.Raw("]}");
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
  out << "width      " << (r.width_code < 4 ? kWidths[r.width_code] : "?") << " (Attribute "
      << Hex(a.attribute, 8) << ")\n";
  out << "cache      " << (a.cache_hit ? "hit" : "miss") << " ("
      << (r.cache_enabled ? "enabled" : "disabled") << ")"
      << (r.cache_from_stop ? ": filled by a translation that ended in a fatal stop" : "") << "\n";
  // Several stops are numbered, so that two with one text read as two.
  for (size_t i = 0; i < stops.size(); ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "fatal %-5s",
                  stops.size() == 1 ? "" : std::to_string(i + 1).c_str());
    out << label << stops[i].Message() << "\n";
  }
}

}  // namespace earlyio
