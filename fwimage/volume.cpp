// SPDX-License-Identifier: Apache-2.0
#include "fwimage/volume.h"

#include <algorithm>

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

}  // namespace

bool VolumeHeader::ErasePolarity() const {
  return (attributes & fv::kAttribErasePolarity) != 0;
}

bool HasVolumeSignature(ByteView data, uint64_t at) {
  return at <= data.size() && data.size() - at >= fv::kSignature + 4 &&
         Le32(data, at + fv::kSignature) == fv::kSignatureValue;
}

std::optional<VolumeHeader> ReadVolumeHeader(ByteView data, std::vector<std::string>& faults) {
  if (!HasVolumeSignature(data, 0)) {
    faults.push_back("no firmware volume signature");
    return std::nullopt;
  }
  if (data.size() < fv::kBlockMap) {
    faults.push_back("volume header truncated");
    return std::nullopt;
  }
  VolumeHeader h;
  h.file_system = Guid::At(data, fv::kFileSystemGuid);
  h.length = Le64(data, fv::kLength);
  h.attributes = Le32(data, fv::kAttributes);
  h.header_length = Le16(data, fv::kHeaderLength);
  h.ext_header_offset = Le16(data, fv::kExtHeaderOffset);
  h.ffs3 = h.file_system == KnownGuid(fv::kFfs3Guid);
  h.ffs = h.ffs3 || h.file_system == KnownGuid(fv::kFfs2Guid);
  uint8_t revision = data[fv::kRevision];
  if (revision != fv::kRevisionValue) {
    faults.push_back("volume revision " + std::to_string(revision) + " is not 2");
  }
  // The length and the block map's blocks each say where the volume ends: where they disagree
  // and the length cannot be right (it runs past the end or stops inside the header) or the
  // blocks end where another volume or the image does, the blocks' is read.
  uint64_t map_end = BlockMapEnd(data, std::min<uint64_t>(data.size(), 0xFFFF));
  uint64_t blocks = BlockMapCover(data, map_end);
  if (blocks != 0 && blocks != h.length && blocks >= map_end && blocks <= data.size() &&
      (h.length > data.size() || h.length < map_end || blocks == data.size() ||
       HasVolumeSignature(data, blocks))) {
    faults.push_back("volume length " + HexText(h.length) +
                     " disagrees with its block map, which covers " + HexText(blocks) +
                     "; read as " + HexText(blocks));
    h.length = blocks;
  }
  const uint64_t read_length = h.length;
  // The header length, the block map's end entry, the extended header and the first file
  // header each say where the header ends; where the header length disagrees with the block
  // map, the one that the files' start confirms is read.
  ByteView there = data.first(std::min<uint64_t>(h.length, data.size()));
  auto files_after = [&](uint64_t header_length) {
    FilesStart start = FindFilesStart(there, header_length, h.ext_header_offset);
    return FilesAt(there, start.at, h.EraseByte(), h.ffs3);
  };
  bool stated_valid = h.header_length >= fv::kBlockMap + kBlockMapEntry && h.header_length % 2 == 0;
  uint64_t header_length = h.header_length;
  if (map_end != 0 && map_end != header_length && map_end <= there.size()) {
    if (!stated_valid || !files_after(h.header_length) || files_after(map_end)) {
      header_length = map_end;
    }
    faults.push_back("volume header length " + HexText(h.header_length) +
                     " disagrees with its block map, which ends at " + HexText(map_end) +
                     (header_length == map_end ? "; read as " + HexText(map_end) : ""));
  } else if (!stated_valid) {
    faults.push_back("volume header length " + HexText(h.header_length) + " is not valid");
    return std::nullopt;
  }
  if (h.length < header_length) {
    faults.push_back("volume length " + HexText(h.length) + " is smaller than its header");
    return std::nullopt;
  }
  if (h.length > data.size()) {
    faults.push_back("volume length " + HexText(h.length) + " runs past the end (" +
                     HexText(data.size()) + " bytes left)");
    if (data.size() < header_length) {
      return std::nullopt;
    }
    h.length = data.size();  // what is there is read
  }
  // The blocks cover the volume exactly.
  uint64_t stated_length = read_length;
  uint64_t covered = 0;
  for (uint64_t at = fv::kBlockMap;; at += kBlockMapEntry) {
    if (at + kBlockMapEntry > header_length) {
      faults.push_back("volume block map has no end entry within the header");
      break;
    }
    uint64_t count = Le32(data, at), block = Le32(data, at + 4);
    if (count == 0 && block == 0) {
      if (covered != stated_length) {
        faults.push_back("volume block map covers " + HexText(covered) + " bytes, not its length " +
                         HexText(stated_length));
      }
      break;
    }
    if (count == 0 || block == 0) {
      faults.push_back("volume block map entry at " + HexText(at) + " is not valid");
      break;
    }
    covered += count * block;
    if (covered > stated_length) {
      faults.push_back("volume block map covers " + HexText(covered) + " bytes, not its length " +
                       HexText(stated_length));
      break;
    }
  }
  uint16_t sum = 0;
  for (uint64_t at = 0; at < header_length; at += 2) {
    sum = static_cast<uint16_t>(sum + Le16(data, at));
  }
  if (sum != 0) {
    faults.push_back("volume header checksum is wrong (the header sums to " + HexText(sum, 4) +
                     ", not 0)");
  }
  there = data.first(h.length);
  FilesStart start = FindFilesStart(there, header_length, h.ext_header_offset);
  if (!start.fault.empty()) {
    faults.push_back(start.fault);
  }
  bool disagree = header_length != h.header_length || !start.fault.empty();
  if (!start.fault.empty() && !FilesAt(there, start.at, h.EraseByte(), h.ffs3)) {
    // An extended header may still stand right after the header, as usual, with the first
    // file after it.
    FilesStart guess = FindFilesStart(there, header_length, header_length);
    if (guess.fault.empty() && FilesAt(there, guess.at, h.EraseByte(), h.ffs3)) {
      faults.push_back("volume extended header found at " + HexText(header_length) +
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
        faults.push_back("volume's first file found at " + HexText(at) + ", not at " +
                         HexText(h.files_start));
        h.files_start = at;
        break;
      }
    }
  }
  return h;
}

VolumeHeader ReadVolumeHeader(ByteView data) {
  std::vector<std::string> faults;
  std::optional<VolumeHeader> header = ReadVolumeHeader(data, faults);
  if (!faults.empty()) {
    throw FormatError(faults.front());
  }
  return *header;
}

VolumeFiles ReadVolumeFiles(ByteView volume, const VolumeHeader& header,
                            std::vector<std::string>& faults) {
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
      faults.push_back("file at " + HexText(at) + ": " + e.what());
      result.free_start = at;
      result.unread = true;
      return result;
    }
    if (entry.header.large && !header.ffs3) {
      faults.push_back("file " + entry.header.name.Text() + " at " + HexText(at) +
                       " is a large file in a volume that cannot hold one");
    }
    entry.state_bits = StateBits(entry.header.state, header.ErasePolarity());
    entry.deleted = !IsLive(entry.State());
    ByteView bytes = FileBytes(volume, entry);
    entry.header_ok = HeaderChecksumOk(bytes, entry.header);
    entry.data_ok = DataChecksumOk(bytes, entry.header);
    result.files.push_back(entry);
    at = AlignUp(at + entry.header.size, ffs::kFileAlignment);
  }
  result.free_start = std::min<uint64_t>(at, header.length);
  ByteView rest = volume.subspan(result.free_start, header.length - result.free_start);
  if (size_t other = FirstOtherByte(rest, erased); other < rest.size()) {
    faults.push_back("volume has data at " + HexText(result.free_start + other) +
                     " in its free space");
  }
  return result;
}

VolumeFiles ReadVolumeFiles(ByteView volume, const VolumeHeader& header) {
  std::vector<std::string> faults;
  VolumeFiles files = ReadVolumeFiles(volume, header, faults);
  if (!faults.empty()) {
    throw FormatError(faults.front());
  }
  return files;
}

}  // namespace fwimage
