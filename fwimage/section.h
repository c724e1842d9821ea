// SPDX-License-Identifier: Apache-2.0
// Sections: walking a file's (or a decoded section's) stream of 4-aligned sections, the
// GUID-defined section's header, text sections, and building sections.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/damage.h"
#include "fwimage/guid.h"

namespace fwimage {

struct SectionEntry {
  uint64_t offset = 0;  // from the stream's start
  uint64_t size = 0;    // header included
  uint32_t header_size = 0;
  uint8_t type = 0;

  ByteView Whole(ByteView stream) const { return stream.subspan(offset, size); }
  ByteView Body(ByteView stream) const {
    return stream.subspan(offset + header_size, size - header_size);
  }
};

// Every section of a stream, up to one whose size is smaller than its header or runs past the
// stream's end: that one goes to `damage`.
std::vector<SectionEntry> ReadSections(ByteView stream, Damage damage);

struct GuidedSection {
  Guid guid;
  uint16_t data_offset = 0;  // from the section's start
  uint16_t attributes = 0;
};
GuidedSection ReadGuidedSection(ByteView stream, const SectionEntry& entry);

// A user-interface or version section's UTF-16 text, as UTF-8 (up to its terminating 0; a
// control character as '?', a surrogate without its other half as U+FFFD).
std::string ReadUtf16(ByteView text);
// UTF-8 text as UTF-16 with the terminating 0. Throws when the text is not UTF-8 or holds a 0.
Bytes Utf16(const std::string& text);

// A section: its header (with the extended size when it needs one) and its body.
Bytes BuildSection(uint8_t type, ByteView body);
// A GUID-defined section: header, `guid`, DataOffset, `attributes`, `header_extra` (the bytes
// between the fixed header and the data), then `data`.
Bytes BuildGuidedSection(const Guid& guid, uint16_t attributes, ByteView header_extra,
                         ByteView data);

// Appends a section to a stream, with zero bytes before it up to 4-byte alignment.
void AppendSection(Bytes& stream, ByteView section);

}  // namespace fwimage
