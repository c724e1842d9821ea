// SPDX-License-Identifier: Apache-2.0
#include "fwimage/image_checks.h"

#include <algorithm>

#include "fwimage/executable_check.h"
#include "fwimage/pi_layout.h"
#include "fwimage/volume_edit.h"

namespace fwimage {

namespace {

// For example, attributes 0x00100000 hold 0x10 in this field, so the alignment is 1 << 16 =
// 0x10000.
constexpr uint32_t kAlignmentField = 0x001F0000;  // EFI_FVB2_ALIGNMENT: log2 of the alignment
constexpr int kAlignmentShift = 16;

enum class Phase { kNone, kPei, kDxe };

// SEC, the PEI core, PEIMs and combined PEIM/drivers run in the PEI phase. The DXE core, drivers,
// applications and the MM types run in the DXE phase. Any other type has no phase and is never
// checked against a core.
Phase PhaseOf(uint8_t type) {
  switch (type) {
    case ffs::kTypeSecurityCore:
    case ffs::kTypePeiCore:
    case ffs::kTypePeim:
    case ffs::kTypeCombinedPeimDriver:
      return Phase::kPei;
    case ffs::kTypeDxeCore:
    case ffs::kTypeDriver:
    case ffs::kTypeApplication:
    case ffs::kTypeMm:
    case ffs::kTypeCombinedMmDxe:
    case ffs::kTypeMmCore:
      return Phase::kDxe;
    default:
      return Phase::kNone;
  }
}

// The first file of `type` with a machine: among `volume`'s own files, or (deep) in `volumes`.
const FileNode* OwnFile(const VolumeNode& volume, uint8_t type) {
  // Deleted files are skipped, and so are files whose machine was never read (0), since they
  // cannot be compared.
  for (const FileNode& file : volume.files) {
    if (!file.entry.deleted && file.entry.header.type == type && file.machine != 0) {
      return &file;
    }
  }
  return nullptr;
}

// Searches depth first: a volume's own files before the volumes nested in its files. `*where` is
// set to the volume that holds the match, for use in the core's label.
const FileNode* DeepFile(const std::vector<VolumeNode>& volumes, uint8_t type,
                         const VolumeNode** where) {
  for (const VolumeNode& volume : volumes) {
    if (const FileNode* file = OwnFile(volume, type)) {
      *where = &volume;
      return file;
    }
    for (const FileNode& file : volume.files) {
      if (const FileNode* inner = DeepFile(file.volumes, type, where)) {
        return inner;
      }
    }
  }
  return nullptr;
}

// Labels the core for fault messages with its type, GUID and volume.
CoreMachine Core(const FileNode& file, const VolumeNode& volume) {
  const char* kind = file.entry.header.type == ffs::kTypePeiCore   ? "PEI core"
                     : file.entry.header.type == ffs::kTypeDxeCore ? "DXE core"
                                                                   : "SEC";
  return {file.machine, std::string("the ") + kind + " " + file.entry.header.name.Text() + " in " +
                            VolumeName(volume.header)};
}

// Walks volumes recursively, adding faults to files and counting them in `marks`. `image` is the
// top-level volume list that PhaseCore searches for cores.
struct Marker {
  const std::vector<VolumeNode>& image;
  int marks = 0;

  void Volume(VolumeNode& volume) {
    uint64_t alignment = VolumeAlignment(volume.header);
    for (FileNode& file : volume.files) {
      if (file.entry.deleted) {
        continue;
      }
      uint64_t wanted = DataAlignment(file.entry.header.attributes);
      // For example, a file wanting 0x1000 in a volume whose field gives 0x10 is marked.
      if (wanted > alignment) {
        file.faults.push_back("file alignment " + HexText(wanted) +
                              " is greater than its volume's alignment " + HexText(alignment));
        ++marks;
      }
      uint8_t type = file.entry.header.type;
      // EFI byte code runs under any core. The cores themselves set the machine, so they are not
      // compared.
      if (file.machine != 0 && file.machine != pe::kMachineEbc && type != ffs::kTypeSecurityCore &&
          type != ffs::kTypePeiCore && type != ffs::kTypeDxeCore) {
        std::optional<CoreMachine> core = PhaseCore(image, volume, type);
        if (core && core->machine != file.machine) {
          file.faults.push_back("machine " + MachineName(file.machine) + " differs from " +
                                MachineName(core->machine) + " of " + core->what);
          ++marks;
        }
      }
      for (VolumeNode& inner : file.volumes) {
        Volume(inner);
      }
    }
  }
};

}  // namespace

uint64_t VolumeAlignment(const VolumeHeader& header) {
  return uint64_t{1} << ((header.attributes & kAlignmentField) >> kAlignmentShift);
}

// Finds the smallest log2 whose power reaches `alignment`. For 0x1000 that is 12, so the field
// becomes 0x000C0000. A value that is not a power of two rounds up.
uint32_t WithVolumeAlignment(uint32_t attributes, uint64_t alignment) {
  uint32_t log2 = 0;
  while ((uint64_t{1} << log2) < alignment) {
    ++log2;
  }
  return (attributes & ~kAlignmentField) | (log2 << kAlignmentShift);
}

std::optional<CoreMachine> PhaseCore(const std::vector<VolumeNode>& image, const VolumeNode& volume,
                                     uint8_t file_type) {
  // Tries the volume's own core first. For the PEI phase it then tries the image's SEC, and only
  // then the image's first core of the phase anywhere.
  Phase phase = PhaseOf(file_type);
  if (phase == Phase::kNone) {
    return std::nullopt;
  }
  uint8_t core = phase == Phase::kPei ? ffs::kTypePeiCore : ffs::kTypeDxeCore;
  if (const FileNode* own = OwnFile(volume, core)) {
    return Core(*own, volume);
  }
  const VolumeNode* where = nullptr;
  if (phase == Phase::kPei) {
    if (const FileNode* sec = DeepFile(image, ffs::kTypeSecurityCore, &where)) {
      return Core(*sec, *where);
    }
  }
  if (const FileNode* first = DeepFile(image, core, &where)) {
    return Core(*first, *where);
  }
  return std::nullopt;
}

namespace {

// Each volume's index is taken before its files are visited, so the volumes nested in it record
// that index as their parent. This pre-order is the same one Mutable follows.
void Enumerate(const std::vector<VolumeNode>& volumes, int parent, const FileNode* file,
               std::vector<PlacedVolume>& places) {
  for (const VolumeNode& volume : volumes) {
    int self = static_cast<int>(places.size());
    places.push_back({&volume, parent, file});
    for (const FileNode& inner : volume.files) {
      Enumerate(inner.volumes, self, &inner, places);
    }
  }
}

// The largest power of two dividing `value`; 0 is divided by every one.
uint64_t LowBit(uint64_t value) {
  // value & -value keeps the lowest set bit, for example 0x3000 gives 0x1000. Offset 0 returns 1
  // << 63 so that std::min picks the other bound.
  return value == 0 ? uint64_t{1} << 63 : value & (~value + 1);
}

// The page alignment assumed for decoded section data.
constexpr uint64_t kDecodedAlignment = 0x1000;

}  // namespace

std::vector<PlacedVolume> VolumesInOrder(const std::vector<VolumeNode>& image) {
  std::vector<PlacedVolume> places;
  Enumerate(image, -1, nullptr, places);
  return places;
}

// The result is the smallest of the low bits along the chain of holders.
uint64_t PlacedAlignment(const std::vector<PlacedVolume>& places, size_t index,
                         uint64_t image_size) {
  const PlacedVolume& place = places[index];
  if (place.parent < 0) {
    // At the top level the image is mapped to end on a power-of-two boundary, so the image size
    // limits alignment too. For example, a volume at 0x20000 of an 0x800000-byte image gives
    // min(0x20000, 0x800000) = 0x20000.
    return std::min(LowBit(place.volume->offset), LowBit(image_size));
  }
  // The reader labels volumes inside decoded LZMA data with a different container, and their
  // offsets count from the decoded data.
  if (place.volume->container != "file's data") {  // a decoded section's data
    return std::min(LowBit(place.volume->offset), kDecodedAlignment);
  }
  // The offset in the parent volume is the file's offset, plus its header, plus the volume's
  // offset in the data. For example, 0x78 + 0x18 + 0x10 = 0xA0, whose low bit is 0x20; the result
  // is then limited further by the parent's own alignment.
  uint64_t in_parent =
      place.file->entry.offset + place.file->entry.header.header_size + place.volume->offset;
  return std::min(PlacedAlignment(places, static_cast<size_t>(place.parent), image_size),
                  LowBit(in_parent));
}

namespace {

// Every volume, depth first, as VolumesInOrder lists them, to be marked.
void Mutable(std::vector<VolumeNode>& volumes, std::vector<VolumeNode*>& out) {
  for (VolumeNode& volume : volumes) {
    out.push_back(&volume);
    for (FileNode& file : volume.files) {
      Mutable(file.volumes, out);
    }
  }
}

}  // namespace

// Runs in two passes: the Marker checks files against their volumes and cores, then every volume's
// declared alignment is checked against its place.
void MarkMismatches(ImageTree& tree) {
  Marker marker{tree.volumes};
  for (VolumeNode& volume : tree.volumes) {
    marker.Volume(volume);
  }
  // A volume whose place does not give it the alignment its attributes declare.
  std::vector<PlacedVolume> places = VolumesInOrder(tree.volumes);
  std::vector<VolumeNode*> volumes;
  // `places` holds const pointers and `volumes` mutable ones. Both come from the same pre-order
  // walk, so index i names the same volume in each, and the fault can be added through `volumes`.
  Mutable(tree.volumes, volumes);
  for (size_t i = 0; i < places.size(); ++i) {
    uint64_t declared = VolumeAlignment(volumes[i]->header);
    uint64_t placed = PlacedAlignment(places, i, tree.image_size);
    if (declared > placed) {
      volumes[i]->faults.push_back("volume alignment " + HexText(declared) +
                                   " is more than its place gives it (" + HexText(placed) + ")");
      ++marker.marks;
    }
  }
  // These faults are added after the tree's earlier fault count was made, so they are counted
  // here.
  tree.damage += marker.marks;
}

}  // namespace fwimage
