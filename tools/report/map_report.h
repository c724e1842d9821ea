// SPDX-License-Identifier: Apache-2.0
// What `earlyio map` and `earlyio whereis` found: box types, instances and functional blocks
// with the function and page each translates to, and the other box types on the same page;
// with the text and JSON renderers of both.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

namespace earlyio {

struct MapEntry {
  uint8_t socket, box, instance, fb;
  uint8_t bus, device, function;
  uint32_t page;  // flat address of register 0
  // Answered without a fatal stop but refused: the bus lookup read no StackBus entry of the
  // socket, so the bus is its refusal value, not a stack's bus.
  bool refused = false;
};

// Another box type on an entry's page, with its instances there as ranges.
struct SharerRange {
  uint8_t box;
  std::string instances;  // "0-1, 3"
  std::string brief;      // at most three ranges, then the count: "0-1, 3, 5-6, ... (85)"
};

struct MapLine {
  MapEntry entry;
  std::vector<SharerRange> shared_with;
};

struct MapReport {
  // In order of socket, box type, instance and functional block.
  std::vector<MapLine> lines;
};

// The readable listing: per socket and box type, instances and blocks that land on the same
// function and page share a line; aliases and refusals are marked.
void PrintText(const MapReport& report, std::ostream& out);
// A list of objects, one a line.
void PrintJson(const MapReport& report, std::ostream& out);

// `whereis`: the entries that reach an address or a location, and the register's offset in
// their page.
struct WhereisReport {
  std::string query;  // the address or location as asked, "0x82054040", "0000:20:0a.4"
  uint32_t offset;
  MapReport found;
};

void PrintText(const WhereisReport& report, std::ostream& out);
void PrintJson(const WhereisReport& report, std::ostream& out);

// The keys of a map entry and of a whereis entry, as the help lists them.
std::string MapEntryKeys();
std::string WhereisEntryKeys();

}  // namespace earlyio
