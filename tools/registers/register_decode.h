// SPDX-License-Identifier: Apache-2.0
// The registers `earlyio decode` knows: each with its arguments and help, decoded into its
// named fields through the layouts of common/register_layouts.h. One table serves the command
// line, --list, the man page and the completion.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bit_field.h"

namespace earlyio {

struct DecodedField {
  std::string name;
  std::string bits;        // "23:16", "31"
  uint32_t value;          // placed: a register offset in bits 7:2 reads 0x80, not 0x20
  int digits;              // hex digits the field's largest value needs
  std::string meaning;     // "" when the value says it all
  uint32_t value_low = 0;  // the bit of `value` that the field's lowest bit holds
  uint32_t width = 0;      // the field's bits
};

struct DecodedWord {
  std::string name;
  uint32_t value;
  int digits;
  std::vector<DecodedField> fields;
};

struct Decoded {
  std::string name;  // the register as the command line names it
  std::vector<DecodedWord> words;
  std::vector<std::string> notes;  // what the fields mean together
  std::vector<std::string> warnings;
  // A flat address's segment base, and its segment when the built-in topology gave it.
  std::optional<uint32_t> base, segment;
};

struct ConfigLocation;

struct DecodeArgument {
  const char* name;  // as the help shows it: WORD, CSR_OFFSET
  const char* help;
  uint64_t max;
  // The value a location [SSSS:]BB:DD.F[+REG] stands for, for an argument that takes one too;
  // throws InputError beginning with `at` ("WORD: '...'") for one it cannot hold.
  uint32_t (*from_location)(const ConfigLocation& location, const std::string& at) = nullptr;
};

struct DecodableRegister {
  const char* name;
  const char* help;                    // RegisterHelp() adds the fields
  const regfield::Layout* layouts[2];  // the layouts whose fields it shows
  DecodeArgument arguments[2];         // the second's name nullptr: one argument
  // `values` holds one value per argument given (the first is always given); throws
  // InputError for values no register can hold.
  Decoded (*decode)(const std::vector<uint32_t>& values);
};

extern const DecodableRegister kDecodableRegisters[];
extern const size_t kDecodableRegisterCount;

// The register's help, with the fields of its layouts and their bits: "...: enable 31, bus 23:16".
std::string RegisterHelp(const DecodableRegister& reg);

// "23:16", or "31" for a field of one bit.
std::string BitRangeText(const regfield::BitField& field);

// The word's fields as `layout` names them.
DecodedWord DecodeWord(const regfield::Layout& layout, uint32_t value);

}  // namespace earlyio
