// SPDX-License-Identifier: Apache-2.0
// Building the FFS file of a PEIM from its PE32 image: a PEI dependency section, the PE32
// section with the image's first byte on its section alignment, a user-interface section and,
// if wanted, a version section.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"

namespace fwimage {

struct PeimParts {
  Guid name;
  std::string ui_name;
  Bytes pe32;
  std::vector<Guid> depex;  // PPIs the entry needs, all of them; empty: TRUE
  std::optional<std::string> version;
};

// The PE32 image's section alignment, from its optional header. Throws when `pe32` is not a
// PE32 image.
uint32_t Pe32SectionAlignment(ByteView pe32);

// The dependency expression: TRUE END, or PUSH each GUID, AND them, END.
Bytes DepexExpression(const std::vector<Guid>& ppis);

// The file, of type PEIM. A RAW section before the PE32 section puts the image's first byte on
// a multiple of its section alignment from the file data's start, and the file's data
// alignment attribute asks the volume to start the data on a multiple of it (at least). The
// data checksum is the fixed 0xAA, as the image may be relocated where it lies.
Bytes BuildPeimFile(const PeimParts& parts);

}  // namespace fwimage
