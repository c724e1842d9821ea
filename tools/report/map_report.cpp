// SPDX-License-Identifier: Apache-2.0
#include "tools/report/map_report.h"

#include <cstdio>

#include "tools/report/box_names.h"
#include "tools/report/hex_text.h"
#include "tools/report/json_fields.h"
#include "tools/report/json_out.h"

namespace earlyio {

namespace {

// A run of functional blocks of one instance that land on the same function and page.
struct BlockRun {
  uint32_t fb_first, fb_last;
  uint32_t bus, device, function, page;
  bool refused;
  const std::vector<SharerRange>* shared_with;
  bool operator==(const BlockRun& o) const {
    return fb_first == o.fb_first && fb_last == o.fb_last && bus == o.bus && device == o.device &&
           function == o.function && page == o.page && refused == o.refused;
  }
};

std::string Range(uint32_t first, uint32_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// What follows a line: the box types it shares its page with, and a refusal.
std::string MapMarks(const std::vector<SharerRange>& shared_with, bool refused) {
  std::string marks;
  for (const SharerRange& other : shared_with) {
    marks += (marks.empty() ? "  also " : "; ") + BoxName(other.box) + " " + other.brief;
  }
  if (refused) {
    marks += "  refused: bus lookup answered without a stack bus";
  }
  return marks;
}

// The readable table of one box type's lines [begin, end): instances whose block runs are
// all alike share a line.
void PrintBox(const MapLine* begin, const MapLine* end, std::ostream& out) {
  std::vector<std::pair<uint32_t, std::vector<BlockRun>>> instances;
  for (const MapLine* line = begin; line != end; ++line) {
    const MapEntry& e = line->entry;
    if (instances.empty() || instances.back().first != e.instance) {
      instances.push_back({e.instance, {}});
    }
    std::vector<BlockRun>& runs = instances.back().second;
    BlockRun run{e.fb, e.fb, e.bus, e.device, e.function, e.page, e.refused, &line->shared_with};
    if (!runs.empty() && runs.back().fb_last + 1 == e.fb && runs.back().bus == e.bus &&
        runs.back().device == e.device && runs.back().function == e.function &&
        runs.back().page == e.page && runs.back().refused == e.refused) {
      runs.back().fb_last = e.fb;
    } else {
      runs.push_back(run);
    }
  }
  out << "  " << BoxName(begin->entry.box) << " (box type " << int(begin->entry.box) << ")\n";
  out << "    instance  fb    bus:dev.fn  page\n";
  for (size_t i = 0; i < instances.size();) {
    size_t j = i + 1;
    while (j < instances.size() && instances[j].first == instances[j - 1].first + 1 &&
           instances[j].second == instances[i].second) {
      ++j;
    }
    for (const BlockRun& run : instances[i].second) {
      char line[96];
      std::snprintf(line, sizeof line, "    %-9s %-5s %02x:%02x.%x     0x%08x",
                    Range(instances[i].first, instances[j - 1].first).c_str(),
                    Range(run.fb_first, run.fb_last).c_str(), run.bus, run.device, run.function,
                    run.page);
      out << line << MapMarks(*run.shared_with, run.refused) << "\n";
    }
    i = j;
  }
}

void SharedWithJson(JsonOut& json, const std::vector<SharerRange>& shared_with) {
  json.Raw(", \"shared_with\": [");
  bool first = true;
  for (const SharerRange& other : shared_with) {
    json.Raw(first ? "" : ", ").Raw("{\"box\": ").String(BoxName(other.box));
    json.Raw(", \"instances\": ").String(other.instances).Char('}');
    first = false;
  }
  json.Char(']');
}

// A list of objects, one a line, each written by `entry`.
template <typename Entry>
void JsonList(const std::vector<MapLine>& lines, std::ostream& out, Entry entry) {
  JsonOut json(out);
  json.Char('[');
  for (size_t i = 0; i < lines.size(); ++i) {
    json.Raw(i == 0 ? "\n" : ",\n");
    entry(json, lines[i]);
  }
  json.Raw(lines.empty() ? "]" : "\n]");
  json.EndLine();
}

}  // namespace

void PrintText(const MapReport& report, std::ostream& out) {
  const std::vector<MapLine>& lines = report.lines;
  for (size_t i = 0; i < lines.size();) {
    uint8_t socket = lines[i].entry.socket;
    out << (i == 0 ? "" : "\n") << "Socket " << int(socket) << " (segment " << int(socket) << ")\n";
    while (i < lines.size() && lines[i].entry.socket == socket) {
      size_t j = i;
      while (j < lines.size() && lines[j].entry.socket == socket &&
             lines[j].entry.box == lines[i].entry.box) {
        ++j;
      }
      PrintBox(&lines[i], &lines[0] + j, out);
      i = j;
    }
  }
}

void PrintJson(const MapReport& report, std::ostream& out) {
  JsonList(report.lines, out, [](JsonOut& json, const MapLine& line) {
    const MapEntry& e = line.entry;
    json.Raw("{\"socket\": ").Uint(e.socket);
    json.Raw(", \"box\": ").String(BoxName(e.box));
    json.Raw(", \"box_type\": ").Uint(e.box);
    json.Raw(", \"instance\": ").Uint(e.instance);
    json.Raw(", \"fb\": ").Uint(e.fb);
    WriteBusDeviceFunction(json, e.bus, e.device, e.function);
    json.Raw(", \"segment\": ").Uint(e.socket);
    json.Raw(", \"page\": ").Uint(e.page);
    json.Raw(", \"page_hex\": ").String(Hex(e.page, 8));
    json.Raw(", \"location\": ").String(Location(e.socket, e.bus, e.device, e.function));
    json.Raw(", \"refused\": ").Bool(e.refused);
    SharedWithJson(json, line.shared_with);
    json.Char('}');
  });
}

void PrintText(const WhereisReport& report, std::ostream& out) {
  if (report.found.lines.empty()) {
    return;
  }
  out << report.query << ": register " << Hex(report.offset, 3) << " of\n";
  PrintText(report.found, out);
}

void PrintJson(const WhereisReport& report, std::ostream& out) {
  JsonList(report.found.lines, out, [&report](JsonOut& json, const MapLine& line) {
    const MapEntry& e = line.entry;
    json.Raw("{\"box\": ").String(BoxName(e.box));
    json.Raw(", \"box_type\": ").Uint(e.box);
    json.Raw(", \"instance\": ").Uint(e.instance);
    json.Raw(", \"fb\": ").Uint(e.fb);
    json.Raw(", \"socket\": ").Uint(e.socket);
    json.Raw(", \"offset\": ").Uint(report.offset);
    const uint32_t address = e.page + report.offset;
    json.Raw(", \"address\": ").Uint(address).Raw(", \"address_hex\": ").String(Hex(address, 8));
    WriteBusDeviceFunction(json, e.bus, e.device, e.function);
    json.Raw(", \"segment\": ").Uint(e.socket);
    json.Raw(", \"page\": ").Uint(e.page).Raw(", \"page_hex\": ").String(Hex(e.page, 8));
    json.Raw(", \"refused\": ").Bool(e.refused);
    SharedWithJson(json, line.shared_with);
    json.Char('}');
  });
}

}  // namespace earlyio
