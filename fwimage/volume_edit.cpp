// SPDX-License-Identifier: Apache-2.0
#include "fwimage/volume_edit.h"

#include <algorithm>
#include <cstring>

#include "fwimage/pi_layout.h"

namespace fwimage {

namespace {

// The end of the room file `index` may grow into, and whether that room ends in a pad file.
uint64_t RoomEnd(const VolumeHeader& header, const VolumeFiles& layout, size_t index, bool* pad) {
  *pad = false;
  // The last file may grow to the volume's end, taking the change from the free space.
  if (index + 1 == layout.files.size()) {
    return header.length;
  }
  const FileEntry& next = layout.files[index + 1];
  // A return of 0 means no room: only a live pad file right after the file can give way.
  if (next.header.type != ffs::kTypePad || next.deleted) {
    return 0;
  }
  *pad = true;
  // The room runs to the pad's end, so the whole pad is reclaimed and rebuilt.
  return next.offset + next.header.size;
}

}  // namespace

std::string VolumeName(const VolumeHeader& header) {
  return "volume " + (header.name ? header.name->Text() : std::string("(unnamed)"));
}

bool RoomToResize(const VolumeHeader& header, const VolumeFiles& layout, size_t index,
                  uint64_t new_size) {
  bool pad = false;
  uint64_t end = RoomEnd(header, layout, index, &pad);
  uint64_t start = layout.files[index].offset;
  // A room end of 0 means no room at all.
  if (end == 0 || new_size > end - start) {
    return false;
  }
  if (!pad) {
    return true;
  }
  // The shrunk pad starts at the next aligned offset after the new file. It must either vanish
  // exactly at the room's end or keep room for its own header.
  uint64_t pad_start = AlignUp(start + new_size, ffs::kFileAlignment);
  return pad_start == end || (pad_start < end && end - pad_start >= ffs::kHeaderSize);
}

void ResizeFile(MutableBytes volume, const VolumeHeader& header, const VolumeFiles& layout,
                size_t index, ByteView file, const std::string& what) {
  // Checking first means `volume` is untouched when this throws.
  if (!RoomToResize(header, layout, index, file.size())) {
    const FileEntry& old = layout.files[index];
    throw FormatError("the result does not fit: " + what + " grows from " +
                      HexText(old.header.size) + " to " + HexText(file.size()) + " bytes and " +
                      VolumeName(header) + " has no room after it");
  }
  bool pad = false;
  uint64_t end = RoomEnd(header, layout, index, &pad);
  uint64_t start = layout.files[index].offset;
  uint8_t erased = header.EraseByte();
  // The room is built in a copy filled with the erase byte, so the alignment gap and any
  // free-space tail read as erased.
  Bytes region(end - start, erased);
  std::copy(file.begin(), file.end(), region.begin());
  uint64_t pad_start = AlignUp(start + file.size(), ffs::kFileAlignment);
  // When the pad vanishes, or the room is free space, only erased bytes follow the file.
  if (pad && pad_start < end) {
    Bytes pad_file = BuildPadFile(end - pad_start, erased, header.ErasePolarity());
    std::copy(pad_file.begin(), pad_file.end(), region.begin() + (pad_start - start));
  }
  std::copy(region.begin(), region.end(), volume.begin() + start);
}

void AppendFiles(MutableBytes volume, const VolumeHeader& header, const VolumeFiles& layout,
                 const std::vector<Bytes>& files) {
  uint64_t at = layout.free_start;  // 8-aligned
  // Lay everything out in a copy of the free space, so nothing is written if it does not fit.
  Bytes space(header.length - at, header.EraseByte());
  uint64_t used = 0;
  for (const Bytes& file : files) {
    FileHeader h = ReadFileHeader(file);
    if (h.large && !header.ffs3) {
      throw FormatError("file " + h.name.Text() + " is a large file, which " + VolumeName(header) +
                        " cannot hold");
    }
    uint64_t alignment = DataAlignment(h.attributes);
    uint64_t pad = 0;
    // The pad aligns the file's data, not its header. With alignment 16, a position of 0x100 and a
    // header of 0x18, 0x118 % 16 is 8, so the pad is 8 bytes.
    if ((at + used + h.header_size) % alignment != 0) {
      pad = alignment - (at + used + h.header_size) % alignment;
      // The pad is itself a file, so it grows by whole alignments until its header fits, for
      // example 8 + 16 = 24.
      while (pad < ffs::kHeaderSize) {
        pad += alignment;
      }
    }
    uint64_t needed = used + pad + file.size();
    if (needed > space.size()) {
      throw FormatError("the result does not fit: " + VolumeName(header) + " has " +
                        HexText(space.size()) + " bytes free, the files need at least " +
                        HexText(needed));
    }
    if (pad != 0) {
      Bytes pad_file = BuildPadFile(pad, header.EraseByte(), header.ErasePolarity());
      std::copy(pad_file.begin(), pad_file.end(), space.begin() + used);
    }
    std::copy(file.begin(), file.end(), space.begin() + (used + pad));
    // The copied state byte is replaced, so each file lands as valid in this volume's polarity,
    // whatever it held.
    space[used + pad + ffs::kState] = StoredState(ffs::kStateValidFile, header.ErasePolarity());
    used = AlignUp(needed, ffs::kFileAlignment);
  }
  // Nothing is written until every file fits, and the rest of the free space is rewritten erased.
  std::copy(space.begin(), space.end(), volume.begin() + at);
}

}  // namespace fwimage
