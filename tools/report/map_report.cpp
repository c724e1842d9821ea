// SPDX-License-Identifier: Apache-2.0
#include "tools/report/map_report.h"

#include <cstdio>

#include "tools/registers/box_names.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/report/fields.h"
#include "tools/vocabulary/json_out.h"

namespace earlyio {

namespace {

// A run of functional blocks of one instance that land on the same function and page.
struct BlockRun {
  // Functional block numbers fb_first through fb_last, both inclusive.
  uint32_t fb_first, fb_last;
  uint32_t bus, device, function, page;
  bool refused;
  // The sharers of the run's first line; the run's later lines do not change it.
  const std::vector<SharerRange>* shared_with;
  // `shared_with` is left out of the comparison, so instances with equal runs can be merged even
  // if their sharers differ. The merged line then shows the first instance's sharers.
  bool operator==(const BlockRun& o) const {
    return fb_first == o.fb_first && fb_last == o.fb_last && bus == o.bus && device == o.device &&
           function == o.function && page == o.page && refused == o.refused;
  }
};

// One number for a single value, otherwise first-last, for example "3" or "3-5".
std::string Range(uint32_t first, uint32_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// What follows a line: the box types it shares its page with, and a refusal.
std::string MapMarks(const std::vector<SharerRange>& shared_with, bool refused) {
  std::string marks;
  for (const SharerRange& other : shared_with) {
    // The first sharer is introduced by "  also " and each later one by "; ".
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
  // Pairs each instance number with its runs. This assumes the lines of one instance are
  // consecutive and ordered by block number.
  std::vector<std::pair<uint32_t, std::vector<BlockRun>>> instances;
  for (const MapLine* line = begin; line != end; ++line) {
    const MapEntry& e = line->entry;
    if (instances.empty() || instances.back().first != e.instance) {
      instances.push_back({e.instance, {}});
    }
    std::vector<BlockRun>& runs = instances.back().second;
    BlockRun run{e.fb, e.fb, e.bus, e.device, e.function, e.page, e.refused, &line->shared_with};
    // A line extends the last run only when its block number is the next one and its bus, device,
    // function, page and refusal all match. For example, blocks 0, 1 and 2 at one function and
    // page become the single run 0-2.
    if (!runs.empty() && runs.back().fb_last + 1 == e.fb && runs.back().bus == e.bus &&
        runs.back().device == e.device && runs.back().function == e.function &&
        runs.back().page == e.page && runs.back().refused == e.refused) {
      runs.back().fb_last = e.fb;
    } else {
      runs.push_back(run);
    }
  }
  // Reads `begin`, so the range must not be empty.
  out << "  " << BoxName(begin->entry.box) << " (box type " << int(begin->entry.box) << ")\n";
  out << "    instance  fb    bus:dev.fn  page\n";
  for (size_t i = 0; i < instances.size();) {
    size_t j = i + 1;
    // Gathers consecutive instance numbers whose runs compare equal. For example, if instances 0,
    // 1 and 2 match and 3 differs, the table prints an "0-2" line and then a "3" line.
    while (j < instances.size() && instances[j].first == instances[j - 1].first + 1 &&
           instances[j].second == instances[i].second) {
      ++j;
    }
    for (const BlockRun& run : instances[i].second) {
      // snprintf cuts the row off at the buffer's size rather than overrunning it.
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

}  // namespace

// The box types that share an entry's page, as both lists give them.
template <typename To>
void SharedWith(const std::vector<SharerRange>& shared_with, To& to) {
  // One template serves both renderers: `To` supplies Objects and Text, so text and JSON get the
  // same fields.
  to.Objects("shared_with", shared_with, [](const SharerRange& other, auto& each) {
    each.Text("box", BoxName(other.box));
    each.Text("instances", other.instances);
  });
}

// A map entry's fields.
template <typename To>
void Fields(const MapLine& line, To& to) {
  const MapEntry& e = line.entry;
  to.Number("socket", e.socket);
  to.Text("box", BoxName(e.box));
  to.Number("box_type", e.box);
  to.Number("instance", e.instance);
  to.Number("fb", e.fb);
  to.Number("bus", e.bus);
  to.Number("device", e.device);
  to.Number("function", e.function);
  // The segment written is the socket number, the same pairing the text heading prints.
  to.Number("segment", e.socket);
  to.Number("page", e.page);
  to.Hex("page_hex", e.page, 8);
  to.Text("location", Location(e.socket, e.bus, e.device, e.function));
  to.Flag("refused", e.refused);
  SharedWith(line.shared_with, to);
}

// A whereis entry: the map entry with the register's offset in its page.
struct WhereisLine {
  const MapLine* line;
  uint32_t offset;
};

template <typename To>
void Fields(const WhereisLine& w, To& to) {
  const MapEntry& e = w.line->entry;
  // The page plus the register's offset, in 32-bit arithmetic.
  const uint32_t address = e.page + w.offset;
  to.Text("box", BoxName(e.box));
  to.Number("box_type", e.box);
  to.Number("instance", e.instance);
  to.Number("fb", e.fb);
  to.Number("socket", e.socket);
  to.Number("offset", w.offset);
  to.Number("address", address);
  to.Hex("address_hex", address, 8);
  to.Number("bus", e.bus);
  to.Number("device", e.device);
  to.Number("function", e.function);
  to.Number("segment", e.socket);
  to.Number("page", e.page);
  to.Hex("page_hex", e.page, 8);
  to.Flag("refused", e.refused);
  SharedWith(w.line->shared_with, to);
}

namespace {

// A list of objects, one a line, each written by `entry`.
template <typename Entry>
void JsonList(const std::vector<MapLine>& lines, std::ostream& out, Entry entry) {
  JsonOut json(out);
  json.Char('[');
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each entry starts on its own line after the bracket. An empty list gives "[]".
    json.Raw(i == 0 ? "\n" : ",\n");
    entry(json, lines[i]);
  }
  json.Raw(lines.empty() ? "]" : "\n]");
  json.EndLine();
}

}  // namespace

void PrintText(const MapReport& report, std::ostream& out) {
  const std::vector<MapLine>& lines = report.lines;
  // Lines are grouped first by socket and then by box type. This assumes each socket's lines, and
  // each box type's lines within a socket, are consecutive; a socket that reappeared later would
  // get a second heading.
  for (size_t i = 0; i < lines.size();) {
    uint8_t socket = lines[i].entry.socket;
    out << (i == 0 ? "" : "\n") << "Socket " << int(socket) << " (segment " << int(socket) << ")\n";
    while (i < lines.size() && lines[i].entry.socket == socket) {
      size_t j = i;
      while (j < lines.size() && lines[j].entry.socket == socket &&
             lines[j].entry.box == lines[i].entry.box) {
        ++j;
      }
      // The end pointer is formed from &lines[0] because j can equal the size, and indexing
      // lines[j] would then be out of range.
      PrintBox(&lines[i], &lines[0] + j, out);
      i = j;
    }
  }
}

void PrintJson(const MapReport& report, std::ostream& out) {
  JsonList(report.lines, out, [](JsonOut& json, const MapLine& line) { WriteFields(json, line); });
}

std::string MapEntryKeys() {
  return KeyListText(KeysOf(MapLine{}));
}

std::string WhereisEntryKeys() {
  const MapLine line{};
  // The whereis fields dereference the line pointer, so a local default line gives it something
  // valid to point at.
  return KeyListText(KeysOf(WhereisLine{&line, 0}));
}

void PrintText(const WhereisReport& report, std::ostream& out) {
  // Nothing is printed when the register matched no entry.
  if (report.found.lines.empty()) {
    return;
  }
  out << report.query << ": register " << Hex(report.offset, 3) << " of\n";
  PrintText(report.found, out);
}

void PrintJson(const WhereisReport& report, std::ostream& out) {
  // `report` is captured by reference so every entry uses the same register offset.
  JsonList(report.found.lines, out, [&report](JsonOut& json, const MapLine& line) {
    WriteFields(json, WhereisLine{&line, report.offset});
  });
}

}  // namespace earlyio
