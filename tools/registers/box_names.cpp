// SPDX-License-Identifier: Apache-2.0
#include "tools/registers/box_names.h"

#include <cctype>
#include <iterator>

#include "earlyio/register_access.h"
#include "tools/vocabulary/number.h"

namespace earlyio {

namespace {

// Pairs each box type code with the name that BoxName prints and ParseBoxType accepts.
struct BoxTypeName {
  EarlyIoBoxType type;
  const char* name;  // the enumerator without its BOX_ prefix
};

// One entry per EARLYIO_BOX_TYPE line of box_types.def, in that file's order; the static_assert
// stops the build if the count differs from EARLYIO_BOX_TYPE_COUNT.
constexpr BoxTypeName kBoxTypeNames[] = {
#define EARLYIO_BOX_TYPE(name, code) {EARLYIO_BOX_##name, #name},
#include "earlyio/box_types.def"
};
static_assert(std::size(kBoxTypeNames) == EARLYIO_BOX_TYPE_COUNT);

// BoxName indexes the list by code.
constexpr bool InCodeOrder() {
  for (size_t i = 0; i < std::size(kBoxTypeNames); ++i) {
    if (kBoxTypeNames[i].type != i) {
      return false;
    }
  }
  return true;
}
// Checked at compile time, so a box type listed out of code order fails the build instead of
// making BoxName return another type's name.
static_assert(InCodeOrder());

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    // Only `a` is upper-cased, so `b` must already be upper case; callers pass the literal "BOX_"
    // or a table name as `b`.
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string BoxName(uint32_t box_type) {
  if (box_type < EARLYIO_BOX_TYPE_COUNT) {
    return kBoxTypeNames[box_type].name;
  }
  return std::to_string(box_type);
}

std::string BoxNameList() {
  std::string list;
  for (const BoxTypeName& entry : kBoxTypeNames) {
    if (!list.empty()) {
      list += ", ";
    }
    list += entry.name;
  }
  return list;
}

bool ParseBoxType(std::string_view text, uint8_t* box_type) {
  uint64_t number = 0;
  // Numbers are tried before names, and a number above 0xFF is refused rather than cut to 8 bits.
  if (ParseTextNumber(text, &number) == TextNumber::kOk) {
    if (number > 0xFF) {
      return false;
    }
    *box_type = static_cast<uint8_t>(number);
    return true;
  }
  // Requiring more than 4 characters keeps a bare "BOX_" from being stripped to an empty name;
  // "box_cha0" becomes "cha0" and matches "CHA0".
  if (text.size() > 4 && SameNoCase(text.substr(0, 4), "BOX_")) {
    text.remove_prefix(4);
  }
  for (const BoxTypeName& entry : kBoxTypeNames) {
    if (SameNoCase(text, entry.name)) {
      *box_type = entry.type;
      return true;
    }
  }
  return false;
}

}  // namespace earlyio
