// SPDX-License-Identifier: Apache-2.0
// The executable images an FFS file carries (PE32 and TE sections), checked before they go into
// a volume: sound headers, machine i386, and, for a PEIM, the base relocations that let it run
// wherever the volume puts it.
#pragma once

#include <stdint.h>

#include <string>

#include "fwimage/bytes.h"

namespace fwimage {

// Throws "<section> section: <reason>" for the first PE32 or TE section that is not sound.
// `peim` asks for a base relocation directory as well.
void CheckExecutableImage(uint8_t section_type, ByteView image, bool peim);

// Walks the file data's sections, going into GUID-defined sections that need no processing,
// and checks every PE32 and TE section in it.
void CheckExecutableSections(ByteView file_data, bool peim);

}  // namespace fwimage
