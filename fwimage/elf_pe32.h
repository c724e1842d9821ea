// SPDX-License-Identifier: Apache-2.0
// Turning an i386 ELF executable into a PEIM's PE32 image, or an x86-64 one into a PE32+ image.
// The executable must be linked with its relocations kept (GNU ld --emit-relocs): each absolute
// address they name (R_386_32, R_X86_64_64) becomes a base relocation (HIGHLOW, DIR64), so the
// image runs wherever its volume puts it.
#pragma once

#include <stdint.h>

#include "fwimage/bytes.h"

namespace fwimage {

// The image keeps the link's layout: every loaded section lies at the same distance from the
// image base as from the link's lowest loaded address, sections of one kind (code, read-only
// data, writable data) are joined into one PE32 section, and the section and file alignment
// is the largest section's alignment, at least 32, so that file offsets equal addresses and
// the image runs in place from flash. Subsystem: EFI boot-service driver, as PEIMs carry.
// Throws FormatError with what cannot be converted: not an i386 or x86-64 ELF executable,
// relocations not kept, a relocation section that applies to no loaded section, a relocation
// that no base relocation can express (named by its type), a section that cannot be placed,
// an entry point outside the code. Sections and the image lie below 4 GiB.
Bytes ElfToPe32(ByteView elf);

}  // namespace fwimage
