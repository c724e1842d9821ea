// SPDX-License-Identifier: Apache-2.0
// Changes to the files of one volume that keep its length and every other file where it is:
// replacing a file by a longer or shorter one (taking the room from the pad file after it or
// from the free space), and adding files at the start of the free space.
#pragma once

#include <stdint.h>

#include <span>
#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/volume.h"

namespace fwimage {

using MutableBytes = std::span<uint8_t>;

// Whether file `index` may become `new_size` bytes long: it is the last file (the free space
// takes the change), or a pad file follows it whose end stays put and which either vanishes or
// keeps at least its header.
bool RoomToResize(const VolumeHeader& header, const VolumeFiles& layout, size_t index,
                  uint64_t new_size);

// Replaces file `index` by `file` (see RoomToResize); throws, naming `what`, when there is no
// room. Leaves `volume` as it was when it throws.
void ResizeFile(MutableBytes volume, const VolumeHeader& header, const VolumeFiles& layout,
                size_t index, ByteView file, const std::string& what);

// Writes `files` one after the other from the start of the free space, each 8-aligned, with a
// pad file before any file whose data alignment needs one, and the state "valid" in the
// volume's polarity. Throws when they do not fit.
void AppendFiles(MutableBytes volume, const VolumeHeader& header, const VolumeFiles& layout,
                 const std::vector<Bytes>& files);

std::string VolumeName(const VolumeHeader& header);

}  // namespace fwimage
