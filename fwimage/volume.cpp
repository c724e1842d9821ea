// SPDX-License-Identifier: Apache-2.0
#include "fwimage/volume.h"

#include <algorithm>

#include "fwimage/known_guids.h"
#include "fwimage/pi_layout.h"

namespace fwimage {

namespace {

constexpr uint64_t kBlockMapEntry = 8;

// Where the block map's end entry ends, or 0 when there is none before `limit`.
uint64_t BlockMapEnd(ByteView data, uint64_t limit) {
  for (uint64_t at = fv::kBlockMap; at + kBlockMapEntry <= limit; at += kBlockMapEntry) {
    if (Le32(data, at) == 0 && Le32(data, at + 4) == 0) {
      return at + kBlockMapEntry;
    }
  }
  return 0;
}

// The bytes the blocks of a block map that ends at `map_end` cover, or 0 when an entry is not
// valid or they cover more than 64 bits count.
uint64_t BlockMapCover(ByteView data, uint64_t map_end) {
  uint64_t covered = 0;
  for (uint64_t at = fv::kBlockMap; at + kBlockMapEntry < map_end; at += kBlockMapEntry) {
    uint64_t count = Le32(data, at), block = Le32(data, at + 4);
    if (count == 0 || block == 0 || covered + count * block < covered) {
      return 0;
    }
    covered += count * block;
  }
  return covered;
}

// A file header that reads whole within the volume and whose checksum holds.
bool ValidFileHeaderAt(ByteView volume, uint64_t at, bool ffs3) {
  if (at >= volume.size()) {
    return false;
  }
  try {
    ByteView rest = volume.subspan(at);
    FileHeader file = ReadFileHeader(rest, ffs3);
    return HeaderChecksumOk(rest, file);
  } catch (const FormatError&) {
    return false;
  }
}

// Where a volume's files start after a header of `header_length` bytes and the extended header
// at `ext` (0: none), which names the volume when it is whole.
struct FilesStart {
  uint64_t at = 0;
  std::optional<Guid> name;
  std::string fault;  // the extended header's
};
FilesStart FindFilesStart(ByteView volume, uint64_t header_length, uint64_t ext) {
  FilesStart start{header_length, std::nullopt, ""};
  if (ext == 0) {
    return start;
  }
  if (ext < header_length || ext + fv::kExtHeaderMin > volume.size()) {
    start.fault = "volume extended header offset " + HexText(ext) + " is outside it";
    return start;
  }
  uint64_t ext_size = Le32(volume, ext + fv::kExtSize);
  if (ext_size < fv::kExtHeaderMin || ext_size > volume.size() - ext) {
    start.fault = "volume extended header size " + HexText(ext_size) + " is not valid";
    return start;
  }
  start.name = Guid::At(volume, ext + fv::kExtName);
  start.at = AlignUp(ext + ext_size, ffs::kFileAlignment);
  return start;
}

// Whether a file header or free space (a header's worth of erased bytes) stands at `at`.
bool FilesAt(ByteView volume, uint64_t at, uint8_t erased, bool ffs3) {
  if (at >= volume.size()) {
    return at == volume.size();
  }
  ByteView head = volume.subspan(at, std::min<uint64_t>(volume.size() - at, ffs::kHeaderSize));
  return AllBytes(head, erased) || ValidFileHeaderAt(volume, at, ffs3);
}

// Past a file header that cannot be read at `at`: the span up to the next valid file header
// (8-aligned, its checksum right) is not read, and the walk goes on there; without one, the span
// runs to the end of the last byte that is not erased, and the free space follows it.
uint64_t SkipUnread(ByteView volume, const VolumeHeader& header, uint64_t at, VolumeFiles& files) {
  uint64_t next = at + ffs::kFileAlignment;
  while (next < header.length &&
         !ValidFileHeaderAt(volume.first(header.length), next, header.ffs3)) {
    next += ffs::kFileAlignment;
  }
  if (next >= header.length) {
    uint64_t last = header.length;
    while (last > at && volume[last - 1] == header.EraseByte()) {
      --last;
    }
    next = std::min<uint64_t>(AlignUp(last, ffs::kFileAlignment), header.length);
  }
  files.unread.push_back({at, next - at});
  return next;
}

}  // namespace

bool VolumeHeader::ErasePolarity() const {
  return (attributes & fv::kAttribErasePolarity) != 0;
}

bool HasVolumeSignature(ByteView data, uint64_t at) {
  return at <= data.size() && data.size() - at >= fv::kSignature + 4 &&
         Le32(data, at + fv::kSignature) == fv::kSignatureValue;
}

namespace {

// A volume header read in its steps, each of which reads one clue against the others and marks
// where they disagree.
struct HeaderRead {
  ByteView data;
  Damage damage;
  VolumeHeader h;
  uint64_t map_end = 0;        // where the block map's end entry ends (0: none)
  uint64_t stated_length = 0;  // the length the blocks are held against
  uint64_t header_length = 0;  // as read
  bool padded = false;         // the blocks cover padding after the volume

  bool Fields();
  void Length();
  bool HeaderLength();
  bool Fits();
  void BlockMap();
  void Checksum();
  void FindFiles();

  ByteView There() const { return data.first(std::min<uint64_t>(h.length, data.size())); }
};

// The signature, the header's fixed fields and its revision.
bool HeaderRead::Fields() {
  if (!HasVolumeSignature(data, 0)) {
    damage.Mark("no firmware volume signature");
    return false;
  }
  if (data.size() < fv::kBlockMap) {
    damage.Mark("volume header truncated");
    return false;
  }
  h.file_system = Guid::At(data, fv::kFileSystemGuid);
  h.length = Le64(data, fv::kLength);
  h.attributes = Le32(data, fv::kAttributes);
  h.header_length = Le16(data, fv::kHeaderLength);
  h.ext_header_offset = Le16(data, fv::kExtHeaderOffset);
  h.ffs3 = h.file_system == KnownGuid(kFfs3Guid);
  h.ffs = h.ffs3 || h.file_system == KnownGuid(kFfs2Guid);
  uint8_t revision = data[fv::kRevision];
  if (revision != fv::kRevisionValue) {
    damage.Mark("volume revision " + std::to_string(revision) + " is not 2");
  }
  return true;
}

// The length and the block map's blocks each say where the volume ends. Blocks that run on
// past the length over bytes of one value, not the volume's erased one, cover padding (an image
// padded to its flash size) and the length holds. Otherwise, where they disagree and the length
// cannot be right (it runs past the end or stops inside the header) or the blocks end where
// another volume or the image does, the blocks' is read.
void HeaderRead::Length() {
  map_end = BlockMapEnd(data, std::min<uint64_t>(data.size(), 0xFFFF));
  uint64_t blocks = BlockMapCover(data, map_end);
  padded =
      blocks > h.length && blocks <= data.size() && h.length >= map_end &&
      AllBytes(data.subspan(h.length, blocks - h.length), static_cast<uint8_t>(~h.EraseByte()));
  if (!padded && blocks != 0 && blocks != h.length && blocks >= map_end && blocks <= data.size() &&
      (h.length > data.size() || h.length < map_end || blocks == data.size() ||
       HasVolumeSignature(data, blocks))) {
    damage.Mark("volume length " + HexText(h.length) +
                " disagrees with its block map, which covers " + HexText(blocks) + "; read as " +
                HexText(blocks));
    h.length = blocks;
  }
  stated_length = h.length;
}

// The header length, the block map's end entry, the extended header and the first file header
// each say where the header ends; where the header length disagrees with the block map, the
// one that the files' start confirms is read.
bool HeaderRead::HeaderLength() {
  ByteView there = There();
  auto files_after = [&](uint64_t length) {
    FilesStart start = FindFilesStart(there, length, h.ext_header_offset);
    return FilesAt(there, start.at, h.EraseByte(), h.ffs3);
  };
  bool stated_valid = h.header_length >= fv::kBlockMap + kBlockMapEntry && h.header_length % 2 == 0;
  header_length = h.header_length;
  if (map_end != 0 && map_end != header_length && map_end <= there.size()) {
    if (!stated_valid || !files_after(h.header_length) || files_after(map_end)) {
      header_length = map_end;
    }
    damage.Mark("volume header length " + HexText(h.header_length) +
                " disagrees with its block map, which ends at " + HexText(map_end) +
                (header_length == map_end ? "; read as " + HexText(map_end) : ""));
  } else if (!stated_valid) {
    damage.Mark("volume header length " + HexText(h.header_length) + " is not valid");
    return false;
  }
  return true;
}

// The volume holds its header and lies within `data`; what is there of a volume that runs past
// the end is read.
bool HeaderRead::Fits() {
  if (h.length < header_length) {
    damage.Mark("volume length " + HexText(h.length) + " is smaller than its header");
    return false;
  }
  if (h.length > data.size()) {
    damage.Mark("volume length " + HexText(h.length) + " runs past the end (" +
                HexText(data.size()) + " bytes left)");
    if (data.size() < header_length) {
      return false;
    }
    h.length = data.size();
  }
  return true;
}

// The blocks cover the volume exactly (or the volume and the padding after it).
void HeaderRead::BlockMap() {
  uint64_t covered = 0;
  for (uint64_t at = fv::kBlockMap;; at += kBlockMapEntry) {
    if (at + kBlockMapEntry > header_length) {
      damage.Mark("volume block map has no end entry within the header");
      return;
    }
    uint64_t count = Le32(data, at), block = Le32(data, at + 4);
    if (count == 0 && block == 0) {
      if (covered != stated_length && !padded) {
        damage.Mark("volume block map covers " + HexText(covered) + " bytes, not its length " +
                    HexText(stated_length));
      }
      return;
    }
    if (count == 0 || block == 0) {
      damage.Mark("volume block map entry at " + HexText(at) + " is not valid");
      return;
    }
    covered += count * block;
    if (covered > stated_length && !padded) {
      damage.Mark("volume block map covers " + HexText(covered) + " bytes, not its length " +
                  HexText(stated_length));
      return;
    }
  }
}

void HeaderRead::Checksum() {
  uint16_t sum = 0;
  for (uint64_t at = 0; at < header_length; at += 2) {
    sum = static_cast<uint16_t>(sum + Le16(data, at));
  }
  if (sum != 0) {
    damage.Mark("volume header checksum is wrong (the header sums to " + HexText(sum, 4) +
                ", not 0)");
  }
}

// Where the files start: after the extended header, which names the volume; where the clues
// disagreed, at the first file header that confirms it.
void HeaderRead::FindFiles() {
  ByteView there = data.first(h.length);
  FilesStart start = FindFilesStart(there, header_length, h.ext_header_offset);
  if (!start.fault.empty()) {
    damage.Mark(start.fault);
  }
  bool disagree = header_length != h.header_length || !start.fault.empty();
  if (!start.fault.empty() && !FilesAt(there, start.at, h.EraseByte(), h.ffs3)) {
    // An extended header may still stand right after the header, as usual, with the first
    // file after it.
    FilesStart guess = FindFilesStart(there, header_length, header_length);
    if (guess.fault.empty() && FilesAt(there, guess.at, h.EraseByte(), h.ffs3)) {
      damage.Mark("volume extended header found at " + HexText(header_length) +
                  ", before its first file");
      start = guess;
    }
  }
  h.name = start.name;
  h.files_start = start.at;
  if (disagree && h.ffs && !FilesAt(there, h.files_start, h.EraseByte(), h.ffs3)) {
    // The next valid file header, 8-aligned.
    for (uint64_t at = AlignUp(h.files_start, ffs::kFileAlignment); at < h.length;
         at += ffs::kFileAlignment) {
      if (ValidFileHeaderAt(there, at, h.ffs3)) {
        damage.Mark("volume's first file found at " + HexText(at) + ", not at " +
                    HexText(h.files_start));
        h.files_start = at;
        break;
      }
    }
  }
}

}  // namespace

std::optional<VolumeHeader> ReadVolumeHeader(ByteView data, Damage damage) {
  HeaderRead read{data, damage, {}};
  if (!read.Fields()) {
    return std::nullopt;
  }
  read.Length();
  if (!read.HeaderLength() || !read.Fits()) {
    return std::nullopt;
  }
  read.BlockMap();
  read.Checksum();
  read.FindFiles();
  return read.h;
}

VolumeFiles ReadVolumeFiles(ByteView volume, const VolumeHeader& header, Damage damage) {
  VolumeFiles result;
  uint8_t erased = header.EraseByte();
  uint64_t at = header.files_start;
  while (at < header.length) {
    uint64_t left = header.length - at;
    // A header's worth of erased bytes (or less, at the very end) starts the free space.
    if (AllBytes(volume.subspan(at, std::min<uint64_t>(left, ffs::kHeaderSize)), erased)) {
      break;
    }
    FileEntry entry;
    entry.offset = at;
    try {
      entry.header = ReadFileHeader(volume.subspan(at, left), header.ffs3);
    } catch (const FormatError& e) {
      damage.Mark("file at " + HexText(at) + ": " + e.what());
      at = SkipUnread(volume, header, at, result);
      continue;
    }
    if (entry.header.large && !header.ffs3) {
      damage.Mark("file " + entry.header.name.Text() + " at " + HexText(at) +
                  " is a large file in a volume that cannot hold one");
    }
    entry.state_bits = StateBits(entry.header.state, header.ErasePolarity());
    entry.deleted = !IsLive(entry.State());
    ByteView bytes = FileBytes(volume, entry);
    entry.header_ok = HeaderChecksumOk(bytes, entry.header);
    entry.data_ok = DataChecksumOk(bytes, entry.header);
    if (entry.header.type == ffs::kTypePad && !entry.deleted) {
      ByteView data = bytes.subspan(entry.header.header_size);
      if (size_t other = FirstOtherByte(data, erased); other < data.size()) {
        damage.Mark("pad file at " + HexText(at) + " holds data at " +
                    HexText(at + entry.header.header_size + other));
      }
    }
    result.files.push_back(entry);
    at = AlignUp(at + entry.header.size, ffs::kFileAlignment);
  }
  result.free_start = std::min<uint64_t>(at, header.length);
  ByteView rest = volume.subspan(result.free_start, header.length - result.free_start);
  if (size_t other = FirstOtherByte(rest, erased); other < rest.size()) {
    damage.Mark("volume has data at " + HexText(result.free_start + other) + " in its free space");
  }
  return result;
}

}  // namespace fwimage
