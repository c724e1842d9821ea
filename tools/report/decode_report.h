// SPDX-License-Identifier: Apache-2.0
// What `earlyio decode` shows: a register value split into its fields (the Decoded result of
// the register's decoder), or the list of the registers it knows; each with its text and
// JSON renderers.
#pragma once

#include <stddef.h>

#include <ostream>
#include <string>

#include "tools/registers/register_decode.h"

namespace earlyio {

// The registers `decode --list` names.
struct RegisterList {
  const DecodableRegister* registers;
  size_t count;
};

// "NAME ARGUMENT [ARGUMENT]", as the help and the messages write a register's use.
std::string Usage(const DecodableRegister& reg);

void PrintText(const RegisterList& list, std::ostream& out);
// One line: a list of {"name", "arguments", "help"}.
void PrintJson(const RegisterList& list, std::ostream& out);

void PrintText(const Decoded& decoded, std::ostream& out);
// One line: {"register", "words", "notes", "warnings"}.
void PrintJson(const Decoded& decoded, std::ostream& out);

}  // namespace earlyio
