// SPDX-License-Identifier: Apache-2.0
// The GUIDs the image library knows (file systems, stores, apriori files, codecs), from the one
// list, and the two apriori files' kinds.
#pragma once

#include <stdint.h>

#include <string>

#include "fwimage/guid.h"

namespace fwimage {

#define FWIMAGE_GUID(id, text, codec) constexpr const char* k##id##Guid = text;
#include "fwimage/known_guids.def"
#undef FWIMAGE_GUID

// The codec of a GUID-defined section's definition ("Brotli"), or "" when it is not known.
std::string CodecName(const Guid& definition);

// The apriori files: the PEI foundation's and the DXE dispatcher's.
enum class AprioriKind : uint8_t { kNone, kPei, kDxe };
// "PEI", "DXE"; "" for none.
const char* AprioriKindName(AprioriKind kind);
// The kind of apriori file a file of this name is (kNone when it is none).
AprioriKind AprioriKindOf(const Guid& file_name);
// The apriori file's name GUID.
Guid AprioriFileName(AprioriKind kind);
// Whether the apriori file dispatches files of this type: PEIMs, or drivers.
bool AprioriDispatches(AprioriKind kind, uint8_t file_type);

}  // namespace fwimage
