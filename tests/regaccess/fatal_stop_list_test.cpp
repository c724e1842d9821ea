// SPDX-License-Identifier: Apache-2.0
// The fatal-stop messages that the public header lists for its callers, lookup by lookup,
// against the messages the simulated board records when the bus, device and function lookups
// are driven over every box type, instance and functional block on the topologies that make
// them refuse (socket absent, CPU type other than 0, instance group size 0).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "regaccess/box_lookup.h"
#include "support/box_stops.h"

namespace {

using Messages = std::map<std::string, std::set<std::string>>;  // lookup -> formats

// The quoted formats under "Bus lookup", "Device lookup" and "Function lookup" in the header's
// comment on fatal stops, with C escapes read as C reads them; a format that wraps onto the
// next comment line continues after one space.
Messages HeaderMessages() {
  std::ifstream file(EARLYIO_PUBLIC_HEADER);
  std::stringstream text;
  text << file.rdbuf();
  std::string header = text.str();
  size_t begin = header.find("---- Fatal stops ----");
  size_t end = header.find("What the stop does depends", begin);
  EXPECT_NE(begin, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  std::string section =
      std::regex_replace(header.substr(begin, end - begin), std::regex("\n \\*[ ]*"), " ");
  Messages messages;
  std::string lookup;
  std::regex item("(Bus|Device|Function) lookup|\"([^\"]*)\"");
  for (std::sregex_iterator it(section.begin(), section.end(), item), last; it != last; ++it) {
    if ((*it)[1].matched) {
      lookup = (*it)[1];
      continue;
    }
    std::string format = std::regex_replace((*it)[2].str(), std::regex("\\\\n"), "\n");
    messages[lookup].insert(format);
  }
  return messages;
}

class FatalStopList : public test::LookupBoard {};

TEST_F(FatalStopList, HeaderListsWhatEachLookupStopsWith) {
  struct Topology {
    uint8_t cpu_type;
    uint8_t group_size;
    uint8_t socket;  // present sockets: 0 alone, CPU and FPGA
  };
  const Topology topologies[] = {{0, 1, 0}, {0, 1, 5}, {1, 1, 0}, {0, 0, 0}};
  const uint8_t functional_blocks[] = {0, 1, 5, 6, 7, 8, 255};
  Messages observed;
  for (const Topology& t : topologies) {
    block.SetCpuType(t.cpu_type).SetInstanceGroupSize(t.group_size);
    block.SetSocketPresentMap(1).SetFpgaPresentMap(1);
    for (uint32_t box_type = 0; box_type <= 255; box_type += box_type < 24 ? 1 : 77) {
      for (uint32_t instance = 0; instance <= 255; ++instance) {
        for (uint8_t fb : functional_blocks) {
          const auto type = static_cast<uint8_t>(box_type);
          const auto inst = static_cast<uint8_t>(instance);
          for (const char* lookup : {"Bus", "Device", "Function"}) {
            Clear();
            if (lookup[0] == 'B') {
              LookupBoxBus(block.host(), t.socket, type, inst, fb, block.topology());
            } else if (lookup[0] == 'D') {
              LookupBoxDevice(block.host(), type, inst, fb, block.topology());
            } else {
              LookupBoxFunction(block.host(), type, inst, fb, block.topology());
            }
            for (const test::Stop& stop : Stops()) {
              observed[lookup].insert(stop.format);
            }
          }
        }
      }
    }
  }
  Messages listed = HeaderMessages();
  for (const char* lookup : {"Bus", "Device", "Function"}) {
    SCOPED_TRACE(lookup);
    EXPECT_EQ(listed[lookup], observed[lookup]);
  }
  EXPECT_EQ(listed.size(), 3u);
}

}  // namespace
