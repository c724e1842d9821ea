// Reads a whole flash image into a tree for listing and checking: its volumes, their files
// with UI names and checksum states, and the volumes inside FV-image and LZMA sections.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"
#include "fwimage/limits.h"
#include "fwimage/volume.h"

namespace fwimage {

struct FileNode;

struct VolumeNode {
  uint64_t offset = 0;    // from the start of its container
  std::string container;  // "image", "file's data" or "file's decoded LZMA section"
  VolumeHeader header;
  VolumeFiles layout;
  std::vector<FileNode> files;  // as layout.files
  std::vector<Guid> apriori;    // what its PEI apriori file lists, in dispatch order
};

struct FileNode {
  FileEntry entry;
  std::string ui_name;  // UTF-8
  std::string version;  // the version section's text, UTF-8
  uint64_t lzma_sections = 0;
  std::vector<VolumeNode> volumes;
};

struct ImageTree {
  std::vector<VolumeNode> volumes;
  int bad_checksums = 0;
};

// The offsets of the image's top-level volumes. Throws "not a flash image" when there is none,
// and the reason when a volume's header is wrong.
std::vector<uint64_t> FindVolumes(ByteView image);

// Reads everything. Throws the first structural fault (a size past the end, a truncated header,
// LZMA data that does not decode, a limit passed), naming where it is; bad checksums are
// recorded in the tree and counted.
ImageTree ReadImage(ByteView image, const Limits& limits);

// Reads one volume (`volume` starts with it) and everything in it.
VolumeNode ReadVolumeTree(ByteView volume, const Limits& limits);

// The file type's name ("PEIM", "FV image", ...), or its number.
std::string FileTypeName(uint8_t type);

}  // namespace fwimage
