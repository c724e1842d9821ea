// SPDX-License-Identifier: Apache-2.0
// Reads a whole flash image into a tree for listing and checking: its volumes, their files with
// UI names and checksum states, their sections, and the volumes inside FV-image, LZMA and
// uncompressed sections. Reading never stops at damage: every volume and section the bytes
// allow is read, and each fault is recorded where it is.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"
#include "fwimage/known_guids.h"
#include "fwimage/limits.h"
#include "fwimage/variable_store.h"
#include "fwimage/volume.h"

namespace fwimage {

struct VolumeNode;

struct SectionNode {
  uint64_t offset = 0;  // from the start of its stream
  uint64_t size = 0;    // header included
  uint8_t type = 0;
  std::optional<Guid> guid;           // a GUID-defined section's definition
  std::vector<std::string> faults;    // damage: data that does not decode, a header that is wrong
  std::string unread;                 // why its contents were not read (a codec not supported)
  std::vector<SectionNode> sections;  // inside an encapsulation section
  int volume = -1;                    // an FV-image section's volume, in the file's `volumes`
};

struct FileNode {
  FileEntry entry;
  std::string ui_name;  // UTF-8
  std::string version;  // the version section's text, UTF-8
  uint64_t lzma_sections = 0;
  uint16_t machine = 0;                           // its first PE32 or TE section's machine; 0: none
  AprioriKind apriori_kind = AprioriKind::kNone;  // for an apriori file
  std::vector<SectionNode> sections;              // for a file that holds sections
  std::vector<VolumeNode> volumes;                // in its FV-image sections, depth first
  std::vector<std::string> faults;                // its sections' stream, where it cannot be walked
};

struct VolumeNode {
  uint64_t offset = 0;    // from the start of its container
  std::string container;  // "image", "file's data" or "file's decoded LZMA section"
  VolumeHeader header;
  VolumeFiles layout;
  std::vector<FileNode> files;      // as layout.files
  std::vector<Guid> apriori;        // what its PEI apriori file lists, in dispatch order
  std::vector<Guid> dxe_apriori;    // what its DXE apriori file lists, in dispatch order
  std::vector<std::string> faults;  // its header, its files' walk, its free space

  // An NVRAM volume's variable store.
  std::optional<VariableStore> store;
};

// Bytes of the image outside every volume.
struct Padding {
  uint64_t offset = 0;
  uint64_t size = 0;
  bool empty = true;                // all 0xFF or all 0x00
  std::vector<std::string> faults;  // a volume signature there whose header cannot be read
};

struct ImageTree {
  std::vector<VolumeNode> volumes;
  std::vector<Padding> padding;  // at the top level, in offset order
  uint64_t image_size = 0;
  int bad_checksums = 0;
  int damage = 0;  // faults other than checksums: bad headers, sizes, data that does not decode
  int unread = 0;  // sections not read: a codec not supported
  int Faults() const { return bad_checksums + damage + unread; }
};

// The offsets of the image's top-level volumes. Throws "not a flash image" when there is none,
// and the reason when a volume's header is wrong.
std::vector<uint64_t> FindVolumes(ByteView image);

// Reads everything the bytes allow. Throws only when the image holds no volume at all.
ImageTree ReadImage(ByteView image, const Limits& limits);

// Reads a lone FFS file (`file` holds its bytes) as a volume of its own would hold it: one file,
// its sections and faults, counted in `counts`; a size that is not the file's length is a fault,
// and the file is read as far as both go. Throws when its header cannot be read.
FileNode ReadLoneFile(ByteView file, const Limits& limits, ImageTree& counts);

// The first fault of the tree that damages the image (not a codec left unread), as a sentence
// that says where it is.
std::optional<std::string> FirstDamage(const ImageTree& tree);

// The file type's name ("PEIM", "FV image", ...), or its number; a section type's name.
std::string FileTypeName(uint8_t type);
std::string SectionTypeName(uint8_t type);

}  // namespace fwimage
