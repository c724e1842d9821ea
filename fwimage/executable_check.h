// SPDX-License-Identifier: Apache-2.0
// The executable images an FFS file carries (PE32 and TE sections), checked before they go into
// a volume: sound headers, a machine that firmware runs, and, for a PEIM, the base relocations
// that let it run wherever the volume puts it. Whether the machine suits the volume is the
// inserter's question (it compares with the volume's PEI core).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/limits.h"

namespace fwimage {

// Throws "<section> section: <reason>" for the first PE32 or TE section that is not sound.
// `peim` asks for a base relocation directory as well.
void CheckExecutableImage(uint8_t section_type, ByteView image, bool peim);

// Walks the file data's sections, going into GUID-defined sections that need no processing (as
// deep as `limits` allow), and checks every PE32 and TE section in it. Returns their machines,
// in order.
std::vector<uint16_t> CheckExecutableSections(ByteView file_data, bool peim,
                                              const Limits& limits = Limits{});

// The machine field of a PE32 or TE image, 0 when its headers do not reach it.
uint16_t ExecutableMachine(uint8_t section_type, ByteView image);

// "0x8664 (x64)"; a machine not known is its number alone.
std::string MachineName(uint16_t machine);

}  // namespace fwimage
