// SPDX-License-Identifier: Apache-2.0
// What no single header shows but the image needs to boot: every module built for the machine
// of the core that runs it, and no file asking for more alignment than its volume promises.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "fwimage/image_reader.h"

namespace fwimage {

// The alignment a volume promises its files: the FVB2 alignment field of its attributes.
uint64_t VolumeAlignment(const VolumeHeader& header);
// The attributes with the alignment field set to `alignment` (a power of two).
uint32_t WithVolumeAlignment(uint32_t attributes, uint64_t alignment);

// The core a module of this file type runs under, as found for a module in `volume`: a PEIM
// (or a PEI core or SEC) under the volume's own PEI core, else the image's SEC, else the image's
// first PEI core; a DXE-phase module under the volume's own DXE core, else the image's first.
// `what` names it ("the PEI core <name> in volume <name>"). None for other types, or when the
// image holds no such core with a readable machine.
struct CoreMachine {
  uint16_t machine = 0;
  std::string what;
};
std::optional<CoreMachine> PhaseCore(const std::vector<VolumeNode>& image, const VolumeNode& volume,
                                     uint8_t file_type);

// Every volume of the image, depth first (a volume, then the volumes in its files), each with
// the volume and file that hold it (none at the top level): the order `image list` shows them
// in, whose positions from 1 are the volumes' indices.
struct PlacedVolume {
  const VolumeNode* volume = nullptr;
  int parent = -1;  // index in the list of the volume that holds it, -1 at the top level
  const FileNode* file = nullptr;
};
std::vector<PlacedVolume> VolumesInOrder(const std::vector<VolumeNode>& image);

// The alignment a volume's start is known to have: at the top level from its offset in the
// image (mapped to end at a power-of-two boundary, as flash is), in a file from where the file
// and its section put it, and in a decoded section from its offset there, the decoded data
// taken as page-aligned (4 KiB), as decoders allocate it.
uint64_t PlacedAlignment(const std::vector<PlacedVolume>& places, size_t index,
                         uint64_t image_size);

// Marks, as faults of the files and volumes they concern (counted in tree.damage): a module
// whose machine differs from its phase's core (EFI byte code runs under any), a file whose data
// alignment exceeds its volume's, a volume whose place does not give it the alignment its
// attributes declare.
void MarkMismatches(ImageTree& tree);

}  // namespace fwimage
