// SPDX-License-Identifier: Apache-2.0
// FFS files: reading a file header, its two checksums and its data alignment; building a file
// around its data.
#pragma once

#include <stdint.h>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"

namespace fwimage {

struct FileHeader {
  Guid name;
  uint8_t header_checksum = 0;
  uint8_t data_checksum = 0;
  uint8_t type = 0;
  uint8_t attributes = 0;
  uint8_t state = 0;  // as stored
  uint64_t size = 0;  // header included
  uint32_t header_size = 0;
  bool large = false;
};

// Reads the header of the file that starts `file` (which runs to its container's end). Throws
// when the header or the size it gives does not fit or is too small.
FileHeader ReadFileHeader(ByteView file);

// The checksums, over the file's own bytes (`file` holds exactly header.size bytes).
bool HeaderChecksumOk(ByteView file, const FileHeader& header);
bool DataChecksumOk(ByteView file, const FileHeader& header);

// Whether a file of this type holds a stream of sections (every type but raw and pad, and the
// OEM and debug ranges).
bool HoldsSections(uint8_t type);

// State bits in positive logic: erase polarity 1 stores them inverted.
uint8_t StateBits(uint8_t stored, bool erase_polarity);
uint8_t StoredState(uint8_t bits, bool erase_polarity);

// The alignment the file's data (the bytes after its header) needs from the volume's start.
uint64_t DataAlignment(uint8_t attributes);
// The attribute bits for the smallest encodable data alignment of at least `alignment` bytes
// (at most 16 MiB).
uint8_t DataAlignmentAttributes(uint64_t alignment);

// A whole file: header (large when `data` needs it and `allow_large`), both checksums, state
// "valid" in positive logic. The data checksum is a real sum when `attributes` asks for one.
Bytes BuildFile(const Guid& name, uint8_t type, uint8_t attributes, ByteView data,
                bool allow_large);

// A pad file of `size` bytes (at least a header) whose data is `fill`.
Bytes BuildPadFile(uint64_t size, uint8_t fill, bool erase_polarity);

// Recomputes both checksums of a file in place (after its data or header changed).
void UpdateChecksums(uint8_t* file, uint64_t size);

}  // namespace fwimage
