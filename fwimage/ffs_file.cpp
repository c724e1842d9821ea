// SPDX-License-Identifier: Apache-2.0
#include "fwimage/ffs_file.h"

#include <cstring>

#include "fwimage/pi_layout.h"

namespace fwimage {

namespace {

// Alignments of the three-bit code, without and with kAttribDataAlignment2.
constexpr uint64_t kAlignments[2][8] = {
    {1, 16, 128, 512, 1024, 4096, 32768, 65536},
    {128 * 1024, 256 * 1024, 512 * 1024, 1 << 20, 2 << 20, 4 << 20, 8 << 20, 16 << 20}};

// Adds header bytes modulo 256 but skips State and the data checksum. State can change after the
// checksum is written without spoiling it. The header checksum byte itself is included, so a sound
// header sums to 0.
uint8_t HeaderSum(const uint8_t* file, uint32_t header_size) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < header_size; ++i) {
    if (i != ffs::kState && i != ffs::kDataChecksum) {
      sum = static_cast<uint8_t>(sum + file[i]);
    }
  }
  return sum;
}

}  // namespace

// Reads the fields without testing the size against the data; ReadFileHeader adds that. If the
// large bit is set but allow_large is false, h.large stays true, but the small header and the
// 24-bit size are used.
FileHeader ReadFileHeaderFields(ByteView file, bool allow_large) {
  if (file.size() < ffs::kHeaderSize) {
    throw FormatError("file header truncated: " + std::to_string(file.size()) + " bytes left");
  }
  FileHeader h;
  h.name = Guid::At(file, ffs::kName);
  h.header_checksum = file[ffs::kHeaderChecksum];
  h.data_checksum = file[ffs::kDataChecksum];
  h.type = file[ffs::kType];
  h.attributes = file[ffs::kAttributes];
  h.state = file[ffs::kState];
  h.large = (h.attributes & ffs::kAttribLargeFile) != 0;
  h.header_size = h.large && allow_large ? ffs::kLargeHeaderSize : ffs::kHeaderSize;
  if (h.large && allow_large) {
    if (file.size() < ffs::kLargeHeaderSize) {
      throw FormatError("file " + h.name.Text() + ": large-file header truncated");
    }
    h.size = Le64(file, ffs::kExtendedSize);
  } else {
    h.size = Le24(file, ffs::kSize);
  }
  return h;
}

FileHeader ReadFileHeader(ByteView file, bool allow_large) {
  FileHeader h = ReadFileHeaderFields(file, allow_large);
  std::string name = "file " + h.name.Text();
  // Rejecting a size below the header keeps size - header_size in DataChecksumOk from wrapping.
  if (h.size < h.header_size) {
    throw FormatError(name + ": size " + HexText(h.size) + " is smaller than its header");
  }
  if (h.size > file.size()) {
    throw FormatError(name + ": size " + HexText(h.size) + " runs past the end of its volume (" +
                      HexText(file.size()) + " bytes left)");
  }
  return h;
}

bool HeaderChecksumOk(ByteView file, const FileHeader& header) {
  return HeaderSum(file.data(), header.header_size) == 0;
}

// Without the checksum attribute, the stored byte must be the fixed value. With it, data plus
// stored byte must sum to 0 modulo 256: data summing to 0x30 needs 0xD0.
bool DataChecksumOk(ByteView file, const FileHeader& header) {
  uint8_t stored = file[ffs::kDataChecksum];
  if ((header.attributes & ffs::kAttribChecksum) == 0) {
    return stored == ffs::kFixedDataChecksum;
  }
  uint8_t sum = Sum8(file.subspan(header.header_size, header.size - header.header_size));
  return static_cast<uint8_t>(sum + stored) == 0;
}

// These are the inclusive type numbers whose data is a section stream.
bool HoldsSections(uint8_t type) {
  return type >= ffs::kTypeFreeform && type <= ffs::kTypeMmCoreStandalone;
}

// With erase polarity set, the stored state is the bitwise inverse of the logical bits. Inversion
// undoes itself, so StoredState is the same mapping.
uint8_t StateBits(uint8_t stored, bool erase_polarity) {
  return erase_polarity ? static_cast<uint8_t>(~stored) : stored;
}
uint8_t StoredState(uint8_t bits, bool erase_polarity) {
  return StateBits(bits, erase_polarity);
}

// The highest state bit decides, tested from header invalid downwards. A file with construction,
// header valid and data valid reads as kDataValid; adding deleted makes it kDeleted.
FileState StateOf(uint8_t bits) {
  if (bits & ffs::kStateHeaderInvalid) {
    return FileState::kHeaderInvalid;
  }
  if (bits & ffs::kStateDeleted) {
    return FileState::kDeleted;
  }
  if (bits & ffs::kStateMarkedForUpdate) {
    return FileState::kMarkedForUpdate;
  }
  if (bits & ffs::kStateDataValid) {
    return FileState::kDataValid;
  }
  if (bits & ffs::kStateHeaderValid) {
    return FileState::kHeaderValid;
  }
  return (bits & ffs::kStateHeaderConstruction) ? FileState::kHeaderConstruction : FileState::kNone;
}

const char* StateName(FileState state) {
  switch (state) {
    case FileState::kNone:
      return "no state";
    case FileState::kHeaderConstruction:
      return "header under construction";
    case FileState::kHeaderValid:
      // This state has the header-valid bit but not the data-valid bit, so its data never became
      // valid.
      return "data not valid";
    case FileState::kDataValid:
      return "valid";
    case FileState::kMarkedForUpdate:
      return "marked for update";
    case FileState::kDeleted:
      return "deleted";
    case FileState::kHeaderInvalid:
      return "header invalid";
  }
  return "?";
}

// The bits are the logical ones, with bit 0 for construction up to bit 5 for header invalid.
// Example: 0x13 (construction, header valid, deleted) passes, since deleted needs only 0x03. 0x11
// returns "deleted without header valid", and an empty string means no fault.
std::string StateFault(uint8_t bits) {
  // Bits 6 and 7 are not state steps and must be clear.
  constexpr uint8_t kReserved = 0xC0;
  if (bits & kReserved) {
    return "reserved bits " + HexText(bits & kReserved, 2) + " set";
  }
  static constexpr const char* kBits[] = {"header construction", "header valid", "data valid",
                                          "marked for update",   "deleted",      "header invalid"};
  // The steps each state's highest bit needs below it: marked for update may be skipped before
  // deletion, and a header may be abandoned once its construction began.
  static constexpr uint8_t kNeeded[] = {0, 0x01, 0x03, 0x07, 0x03, 0x01};
  int highest = 5;
  while (highest >= 0 && !(bits & (1u << highest))) {
    --highest;
  }
  if (highest < 0) {
    return "no state bit set";
  }
  for (int step = 0; step < highest; ++step) {
    if ((kNeeded[highest] & (1u << step)) && !(bits & (1u << step))) {
      return std::string(kBits[highest]) + " without " + kBits[step];
    }
  }
  return "";
}

// Only these states count as holding the file's data; header valid has no valid data yet, and
// deleted no longer counts.
bool IsLive(FileState state) {
  return state == FileState::kDataValid || state == FileState::kMarkedForUpdate;
}

bool HeaderChecksumWritten(uint8_t bits) {
  FileState state = StateOf(bits);
  // Every state from header valid onwards, except header invalid, has its header checksum written.
  return state == FileState::kHeaderValid || state == FileState::kDeleted || IsLive(state);
}

bool DataChecksumWritten(uint8_t bits) {
  FileState state = StateOf(bits);
  // A deleted file had its data checksum written only if it reached data valid before deletion.
  return IsLive(state) || (state == FileState::kDeleted && (bits & ffs::kStateDataValid));
}

// The alignment field shifted down by 3 picks the column, and the second alignment bit picks the
// row. Code 5 in the low row is 4096; code 0 in the high row is 128 KiB.
uint64_t DataAlignment(uint8_t attributes) {
  bool high = (attributes & ffs::kAttribDataAlignment2) != 0;
  return kAlignments[high ? 1 : 0][(attributes & ffs::kAttribDataAlignment) >> 3];
}

// Picks the smallest listed alignment that is at least the one asked for. 2000 becomes code 5
// (4096) in the low row, 0 and 1 give code 0, and anything above 16 MiB throws.
uint8_t DataAlignmentAttributes(uint64_t alignment) {
  for (int high = 0; high < 2; ++high) {
    for (int code = 0; code < 8; ++code) {
      if (kAlignments[high][code] >= alignment) {
        return static_cast<uint8_t>(code << 3 | (high ? ffs::kAttribDataAlignment2 : 0));
      }
    }
  }
  throw FormatError("alignment " + HexText(alignment) + " is more than a file can ask for");
}

Bytes BuildFile(const Guid& name, uint8_t type, uint8_t attributes, ByteView data,
                bool allow_large) {
  // The large bit is decided by the size alone, never by the caller.
  attributes = static_cast<uint8_t>(attributes & ~ffs::kAttribLargeFile);
  // Large is chosen when the data plus the small header exceeds the small size field's limit.
  bool large = data.size() + ffs::kHeaderSize > ffs::kMaxSmallSize;
  if (large && !allow_large) {
    throw FormatError("file " + name.Text() + ": " + HexText(data.size()) +
                      " bytes of data need a large file, which this volume cannot hold");
  }
  uint32_t header_size = large ? ffs::kLargeHeaderSize : ffs::kHeaderSize;
  // The buffer starts zeroed, so fields not set below stay 0, including the 24-bit size of a large
  // file.
  Bytes file(header_size + data.size(), 0);
  name.Store(&file[ffs::kName]);
  file[ffs::kType] = type;
  file[ffs::kAttributes] = static_cast<uint8_t>(attributes | (large ? ffs::kAttribLargeFile : 0));
  if (large) {
    PutLe(&file[ffs::kExtendedSize], file.size(), 8);
  } else {
    PutLe(&file[ffs::kSize], file.size(), 3);
  }
  // The state is written as logical bits; on a volume with erase polarity set the caller must
  // convert it, as BuildPadFile does.
  file[ffs::kState] = ffs::kStateValidFile;
  if (!data.empty()) {
    std::memcpy(file.data() + header_size, data.data(), data.size());
  }
  // The checksums come last, once every header field and the data are in place.
  UpdateChecksums(file.data(), file.size());
  return file;
}

Bytes BuildPadFile(uint64_t size, uint8_t fill, bool erase_polarity) {
  if (size < ffs::kHeaderSize) {
    throw FormatError("a pad file of " + std::to_string(size) + " bytes cannot hold its header");
  }
  Guid pad_name;
  // The pad name is all 0xFF bytes.
  pad_name.bytes.fill(0xFF);
  Bytes data(size - ffs::kHeaderSize, fill);
  Bytes file = BuildFile(pad_name, ffs::kTypePad, 0, data, true);
  // The state can be rewritten after the checksums because HeaderSum leaves the state byte out.
  file[ffs::kState] = StoredState(ffs::kStateValidFile, erase_polarity);
  return file;
}

// Large or small is read from the attribute bit, and size must be the whole file's length.
void UpdateChecksums(uint8_t* file, uint64_t size) {
  uint8_t attributes = file[ffs::kAttributes];
  uint32_t header_size =
      (attributes & ffs::kAttribLargeFile) ? ffs::kLargeHeaderSize : ffs::kHeaderSize;
  // The checksum byte is zeroed first because HeaderSum includes it; the negated sum then brings
  // the header to 0. Other bytes summing to 0x5A give 0xA6.
  file[ffs::kHeaderChecksum] = 0;
  file[ffs::kHeaderChecksum] = static_cast<uint8_t>(-HeaderSum(file, header_size));
  if (attributes & ffs::kAttribChecksum) {
    file[ffs::kDataChecksum] =
        static_cast<uint8_t>(-Sum8(ByteView(file + header_size, size - header_size)));
  } else {
    file[ffs::kDataChecksum] = ffs::kFixedDataChecksum;
  }
}

}  // namespace fwimage
