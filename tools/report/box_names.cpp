/*
 * Maps box type numbers to their enumerator names and back. BoxName turns a number into a name,
 * BoxNameList joins every name for help text, and ParseBoxType accepts a number up to 0xFF or a
 * name in any case, with or without its BOX_ prefix.
 */
#include "tools/report/box_names.h"

#include <cctype>

#include "regaccess/box_lookup.h"
#include "tools/input/number.h"

namespace earlyio {

namespace {

struct BoxTypeName {
  BoxType type;
  const char* name;  // the enumerator without its BOX_ prefix
};

// BoxName indexes this table by the type's value, so entry i must hold type i.
constexpr BoxTypeName kBoxTypeNames[BOX_TYPE_COUNT] = {
    {BOX_CHA0, "CHA0"},         {BOX_CHA1, "CHA1"},
    {BOX_CHA2, "CHA2"},         {BOX_CHABC, "CHABC"},
    {BOX_PCU, "PCU"},           {BOX_VCU, "VCU"},
    {BOX_M2MEM, "M2MEM"},       {BOX_TYPE7, "TYPE7"},
    {BOX_TYPE8, "TYPE8"},       {BOX_KTI, "KTI"},
    {BOX_TYPE10, "TYPE10"},     {BOX_TYPE11, "TYPE11"},
    {BOX_TYPE12, "TYPE12"},     {BOX_IIO_PCIE_DMI, "IIO_PCIE_DMI"},
    {BOX_IIO_PCIE, "IIO_PCIE"}, {BOX_IIO_PCIE_NTB, "IIO_PCIE_NTB"},
    {BOX_IIO_CB, "IIO_CB"},     {BOX_IIO_VTD, "IIO_VTD"},
    {BOX_IIO_DFX, "IIO_DFX"},   {BOX_UBOX, "UBOX"},
    {BOX_FPGA, "FPGA"},
};

// Only `a` is uppercased before each byte is compared, so `b` must already be uppercase, as the
// table's names and "BOX_" are.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A type past the table prints as its decimal number, for example 200 gives "200".
std::string BoxName(uint32_t box_type) {
  if (box_type < BOX_TYPE_COUNT) {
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
  // Text that parses as a number is taken as one before any name is tried. A number above 0xFF is
  // rejected rather than truncated into the uint8_t.
  if (ParseTextNumber(text, &number) == TextNumber::kOk) {
    if (number > 0xFF) {
      return false;
    }
    *box_type = static_cast<uint8_t>(number);
    return true;
  }
  // The length must exceed 4, so a bare "BOX_" is not stripped to nothing; it then matches no name
  // and fails.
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
