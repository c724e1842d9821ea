// SPDX-License-Identifier: Apache-2.0
// Fatal stops as a test expects them: the message format and its arguments, in order.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/board.h"

namespace test {

struct Stop {
  std::string format;
  std::vector<uint32_t> args;

  bool operator==(const Stop&) const = default;
};

// The stops the board recorded, checking on the way that each carries `host`.
inline std::vector<Stop> StopsFor(const sim::Board& board, uint32_t host) {
  std::vector<Stop> stops;
  for (const sim::FatalRecord& record : board.fatal_stops) {
    // A stop with another host shows up as a wrong format.
    stops.push_back(
        {record.host == host ? record.format : "<host differs> " + record.format, record.args});
  }
  return stops;
}

inline void PrintTo(const Stop& stop, std::ostream* out) {
  *out << '"';
  for (char c : stop.format) {
    if (c == '\n') {
      *out << "\\n";
    } else {
      *out << c;
    }
  }
  *out << '"';
  for (uint32_t arg : stop.args) {
    *out << ", " << arg;
  }
}

}  // namespace test
