// SPDX-License-Identifier: Apache-2.0
// Names of the CSR box types as the command line accepts and prints them.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace earlyio {

// "CHA0" .. "FPGA" for box types 0 to 20; the number for any other value.
std::string BoxName(uint32_t box_type);

// A box type from an enumerator name (any case, "BOX_" optional) or a number 0..255.
// Returns false when the text is neither.
// Every box type's name in type order, ", " between them: "CHA0, CHA1, ..., FPGA".
std::string BoxNameList();

bool ParseBoxType(std::string_view text, uint8_t* box_type);

}  // namespace earlyio
