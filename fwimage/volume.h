// SPDX-License-Identifier: Apache-2.0
// Firmware volumes: the header with its block map, checksum and extended header, and the walk
// over the volume's FFS files up to its free space.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/damage.h"
#include "fwimage/ffs_file.h"
#include "fwimage/guid.h"

namespace fwimage {

struct VolumeHeader {
  Guid file_system;
  uint64_t length = 0;
  uint32_t attributes = 0;
  uint16_t header_length = 0;
  uint16_t ext_header_offset = 0;
  std::optional<Guid> name;  // from the extended header
  uint64_t files_start = 0;  // where the first file may sit
  bool ffs = false;          // an FFS2 or FFS3 file system, whose files the library reads
  bool ffs3 = false;

  bool ErasePolarity() const;
  uint8_t EraseByte() const { return ErasePolarity() ? 0xFF : 0x00; }
};

// True when `data` holds a volume signature at `at` (the header's other fields unchecked).
bool HasVolumeSignature(ByteView data, uint64_t at);

// Reads and checks the header of the volume that starts `data`: signature, revision, length
// (against the block map's blocks), header length (against the block map's end), block map,
// checksum, extended header and where the files start. Each fault goes to `damage`; a volume
// that runs past the end of `data` is read as far as it goes (its length cut to what is there),
// and there is no header only when the bytes cannot be read as a volume at all (no signature, a
// header that does not fit or gives no usable length).
std::optional<VolumeHeader> ReadVolumeHeader(ByteView data, Damage damage);

struct FileEntry {
  uint64_t offset = 0;  // from the volume's start
  FileHeader header;
  uint8_t state_bits = 0x07;  // in positive logic
  bool header_ok = false;     // the checksums as the bytes hold them, whatever the state says
  bool data_ok = false;
  bool deleted = false;  // not live (see IsLive): deleted, never valid, or abandoned
  FileState State() const { return StateOf(state_bits); }
  // The checksums the state says were written, and whether they hold.
  bool HeaderBad() const { return HeaderChecksumWritten(state_bits) && !header_ok; }
  bool DataBad() const { return DataChecksumWritten(state_bits) && !data_ok; }
};

// Bytes of a volume that the walk could not read as files, from the volume's start.
struct Span {
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct VolumeFiles {
  std::vector<FileEntry> files;
  uint64_t free_start = 0;  // 8-aligned offset after the last file
  // What lies between a file header that cannot be read and the next valid one (or the end of
  // the last bytes that are not erased): neither files nor free space.
  std::vector<Span> unread;
  uint64_t FreeSpace(const VolumeHeader& header) const { return header.length - free_start; }
};

// Walks the files of an FFS volume (`volume` holds exactly its bytes); bad checksums are
// recorded, faults go to `damage`: past a file header that cannot be read, the walk goes on at
// the next valid one, and what lies between is not read. A pad file that holds anything but
// erased bytes is a fault.
VolumeFiles ReadVolumeFiles(ByteView volume, const VolumeHeader& header, Damage damage);

// A file's bytes in its volume.
inline ByteView FileBytes(ByteView volume, const FileEntry& file) {
  return volume.subspan(file.offset, file.header.size);
}

}  // namespace fwimage
