// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/config_location.h"

#include <string>

#include "tools/vocabulary/input_error.h"
#include "tools/vocabulary/number.h"
#include "tools/vocabulary/hex_text.h"

namespace earlyio {

namespace {

// 1 to `digits` hex digits, without 0x; false otherwise.
bool HexPart(std::string_view text, size_t digits, uint32_t* value) {
  // Text longer than `digits` is refused before parsing, so at most 8 hex digits reach the
  // narrowing below and always fit in 32 bits; an empty part fails in ParseHexDigits.
  uint64_t n = 0;
  if (text.size() > digits || ParseHexDigits(text, &n) != TextNumber::kOk) {
    return false;
  }
  *value = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

ConfigLocation ParseConfigLocation(std::string_view text, std::string_view what) {
  // Built once up front so every message below names `what` and at most 40 characters of the text.
  const std::string at = std::string(what) + ": '" + Excerpt(text) + "'";
  ConfigLocation loc;
  std::string_view place = text;
  // Everything after the first '+' is the register; the part before it is parsed as the place
  // whether or not a register was given.
  size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    std::string_view reg = text.substr(plus + 1);
    place = text.substr(0, plus);
    // The 0x is dropped only when digits follow it, so a bare "0x" stays whole and fails HexPart.
    if (reg.size() > 2 && reg[0] == '0' && (reg[1] == 'x' || reg[1] == 'X')) {
      reg.remove_prefix(2);
    }
    uint32_t value = 0;
    if (!HexPart(reg, 8, &value)) {
      throw InputError(at + ": the register after + is not a hex number");
    }
    if (value > regfield::cfg::kRegister.Max()) {
      throw InputError(at + ": register " + Hex(value, 3) + " is above " +
                       Hex(regfield::cfg::kRegister.Max(), 3));
    }
    loc.reg = value;
  }
  // For "0001:90:08.3" the dot is at 10, the last colon at 7 and the first at 4: function "3",
  // device "08", then segment "0001" and bus "90"; for "90:08.3" both colons are the same one and
  // segment stays empty.
  size_t dot = place.rfind('.');
  size_t colon = place.rfind(':');
  size_t first_colon = place.find(':');
  uint32_t segment = 0;
  bool ok = dot != std::string_view::npos && colon != std::string_view::npos && colon < dot &&
            HexPart(place.substr(dot + 1), 1, &loc.function) &&
            HexPart(place.substr(colon + 1, dot - colon - 1), 2, &loc.device);
  if (ok && first_colon != colon) {
    ok = HexPart(place.substr(0, first_colon), 4, &segment) &&
         HexPart(place.substr(first_colon + 1, colon - first_colon - 1), 2, &loc.bus);
    loc.segment = segment;
  } else if (ok) {
    ok = HexPart(place.substr(0, colon), 2, &loc.bus);
  }
  if (!ok) {
    throw InputError(at + " is not a location [SSSS:]BB:DD.F[+REG] (hex, as lspci writes it)");
  }
  if (!regfield::cfg::kDevice.Fits(loc.device)) {
    throw InputError(at + ": device " + Hex(loc.device, 2) + " is above " +
                     Hex(regfield::cfg::kDevice.Max(), 2));
  }
  if (!regfield::cfg::kFunction.Fits(loc.function)) {
    throw InputError(at + ": function " + Hex(loc.function, 1) + " is above " +
                     Hex(regfield::cfg::kFunction.Max(), 1));
  }
  return loc;
}

}  // namespace earlyio
