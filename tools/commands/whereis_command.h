// SPDX-License-Identifier: Apache-2.0
// `earlyio whereis`: the reverse of `csr`. Every box type, instance and functional block that
// translates to a flat address or a bus:device.function, found by walking the module's own
// translations as `map` does.
#pragma once

#include <stdint.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/input/option_values.h"
#include "tools/commands/map_command.h"

namespace earlyio {

// A flat address, or a location bus:device.function with a register offset.
struct WhereisQuery {
  bool flat = true;
  uint32_t address = 0;
  uint32_t bus = 0, device = 0, function = 0, offset = 0;
  std::optional<uint32_t> segment;  // a location's SSSS: (the socket of that segment)
};

// "0x81043104" or "10:08.3", "0000:10:08.3" or "10:08.3+104" (segment, bus, device, function
// and register in hex as lspci and setpci write them, the register's 0x optional); throws
// InputError. A flat address follows the number rule: a bare one from 10 up is refused.
WhereisQuery ParseWhereisQuery(const std::string& text);

// The map entries the query reaches, in map order, and the register offset within the page.
std::vector<MapEntry> WhereisEntries(const std::vector<MapEntry>& map, const WhereisQuery& query);
uint32_t WhereisOffset(const WhereisQuery& query);

struct WhereisOptions {
  static constexpr const char* kCommand = "whereis";  // as messages name the subcommand
  WhereisQuery target{};
  std::string topology{};  // empty: the built-in default topology
  std::optional<uint8_t> socket{};
  bool json = false;
  std::vector<uint8_t> boxes{};  // --box: only these box types (empty: all)
  bool quiet = false;            // no warnings about the topology or the socket
};

// Exit status 0 with the list, kExitNothingThere when nothing translates there, 2 on bad input.
// The options a command line gave, read by their kinds.
WhereisOptions WhereisOptionsOf(const OptionValues& values);

int RunWhereis(const WhereisOptions& options, std::ostream& out, std::ostream& err);

}  // namespace earlyio
