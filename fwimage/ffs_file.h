// SPDX-License-Identifier: Apache-2.0
// FFS files: reading a file header, its two checksums and its data alignment; building a file
// around its data.
#pragma once

#include <stdint.h>

#include <string>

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
  bool large = false;  // the large-file attribute
};

// Reads the header of the file that starts `file` (which runs to its container's end). Throws
// when the header or the size it gives does not fit or is too small. Without `allow_large` (an
// FFS2 volume) the large-file attribute is kept in `large` but the 24-bit size is read.
FileHeader ReadFileHeader(ByteView file, bool allow_large = true);
// The header's fields alone, its size unchecked. Throws when the header does not fit.
FileHeader ReadFileHeaderFields(ByteView file, bool allow_large = true);

// The checksums, over the file's own bytes (`file` holds exactly header.size bytes).
bool HeaderChecksumOk(ByteView file, const FileHeader& header);
bool DataChecksumOk(ByteView file, const FileHeader& header);

// Whether a file of this type holds a stream of sections (every type but raw and pad, and the
// OEM and debug ranges).
bool HoldsSections(uint8_t type);

// State bits in positive logic: erase polarity 1 stores them inverted.
uint8_t StateBits(uint8_t stored, bool erase_polarity);
uint8_t StoredState(uint8_t bits, bool erase_polarity);

// The file-state machine: a file system writes a file's header (header construction), then
// marks it valid (header valid), writes its data (data valid), and may later mark it for update
// and delete it; header invalid abandons a header. The highest state bit set is the state.
enum class FileState : uint8_t {
  kNone,  // no state bit set
  kHeaderConstruction,
  kHeaderValid,  // its data was never marked valid
  kDataValid,
  kMarkedForUpdate,
  kDeleted,
  kHeaderInvalid,
};
FileState StateOf(uint8_t bits);
// "header under construction", "data not valid", "valid", "marked for update", "deleted", ...
const char* StateName(FileState state);
// Why the bits are no state a file system writes ("reserved bits 0x40 set", "deleted without
// header valid": a step below the highest bit missing), or empty.
std::string StateFault(uint8_t bits);
// The foundation dispatches a file with valid data, marked for update or not; the other states
// are skipped.
bool IsLive(FileState state);
// Which of the two checksums the state bits say were written: the header's once it was marked
// valid, the data's once the data was (a file deleted before its data was valid has none).
bool HeaderChecksumWritten(uint8_t bits);
bool DataChecksumWritten(uint8_t bits);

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
