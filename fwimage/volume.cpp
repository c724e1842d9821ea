// SPDX-License-Identifier: Apache-2.0
#include "fwimage/volume.h"

#include "fwimage/pi_layout.h"

namespace fwimage {

namespace {

constexpr uint64_t kBlockMapEntry = 8;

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
  uint8_t revision = data[fv::kRevision];
  if (revision != fv::kRevisionValue) {
    faults.push_back("volume revision " + std::to_string(revision) + " is not 2");
  }
  if (h.header_length < fv::kBlockMap + kBlockMapEntry || h.header_length % 2 != 0) {
    faults.push_back("volume header length " + HexText(h.header_length) + " is not valid");
    return std::nullopt;
  }
  if (h.length < h.header_length) {
    faults.push_back("volume length " + HexText(h.length) + " is smaller than its header");
    return std::nullopt;
  }
  if (h.length > data.size()) {
    faults.push_back("volume length " + HexText(h.length) + " runs past the end (" +
                     HexText(data.size()) + " bytes left)");
    if (data.size() < h.header_length) {
      return std::nullopt;
    }
    h.length = data.size();  // what is there is read
  }
  uint16_t sum = 0;
  for (uint64_t at = 0; at < h.header_length; at += 2) {
    sum = static_cast<uint16_t>(sum + Le16(data, at));
  }
  if (sum != 0) {
    faults.push_back("volume header checksum is wrong (the header sums to " + HexText(sum, 4) +
                     ", not 0)");
  }
  // The block map ends with an entry of zeros before the header's end, and its blocks cover
  // the volume exactly.
  uint64_t stated_length = Le64(data, fv::kLength);
  uint64_t covered = 0;
  for (uint64_t at = fv::kBlockMap;; at += kBlockMapEntry) {
    if (at + kBlockMapEntry > h.header_length) {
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
  h.files_start = h.header_length;
  if (h.ext_header_offset != 0) {
    uint64_t ext = h.ext_header_offset;
    uint64_t ext_size = ext >= h.header_length && ext + fv::kExtHeaderMin <= h.length
                            ? Le32(data, ext + fv::kExtSize)
                            : 0;
    if (ext < h.header_length || ext + fv::kExtHeaderMin > h.length) {
      faults.push_back("volume extended header offset " + HexText(ext) + " is outside it");
    } else if (ext_size < fv::kExtHeaderMin || ext_size > h.length - ext) {
      faults.push_back("volume extended header size " + HexText(ext_size) + " is not valid");
    } else {
      h.name = Guid::At(data, ext + fv::kExtName);
      h.files_start = AlignUp(ext + ext_size, ffs::kFileAlignment);
    }
  }
  h.ffs3 = h.file_system == KnownGuid(fv::kFfs3Guid);
  h.ffs = h.ffs3 || h.file_system == KnownGuid(fv::kFfs2Guid);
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
      entry.header = ReadFileHeader(volume.subspan(at, left));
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
    uint8_t state = StateBits(entry.header.state, header.ErasePolarity());
    entry.deleted = (state & (ffs::kStateDeleted | ffs::kStateHeaderInvalid)) != 0 ||
                    (state & ffs::kStateHeaderValid) == 0;
    ByteView bytes = FileBytes(volume, entry);
    entry.header_ok = HeaderChecksumOk(bytes, entry.header);
    entry.data_ok = DataChecksumOk(bytes, entry.header);
    result.files.push_back(entry);
    at = AlignUp(at + entry.header.size, ffs::kFileAlignment);
  }
  result.free_start = std::min<uint64_t>(at, header.length);
  ByteView rest = volume.subspan(result.free_start, header.length - result.free_start);
  for (uint64_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != erased) {
      faults.push_back("volume has data at " + HexText(result.free_start + i) +
                       " in its free space");
      break;
    }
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
