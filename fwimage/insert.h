// SPDX-License-Identifier: Apache-2.0
// Inserting FFS files into a volume of a flash image, wherever the volume lies: at the top, in
// an FV-image section, or in an LZMA section (decoded, changed and encoded again). Every
// volume keeps its length and offset; the result is read back and checked before it is
// returned.
#pragma once

#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"
#include "fwimage/limits.h"

namespace fwimage {

struct InsertRequest {
  Guid volume;               // the volume's name, from its extended header
  std::vector<Bytes> files;  // whole FFS files, in order
  bool apriori = false;      // also list them in the volume's apriori file (PEI or DXE)
};

// Where an inserted file went.
struct Placement {
  Guid name;
  uint64_t offset = 0;          // from the volume's start
  std::string apriori_kind;     // "PEI" or "DXE": the apriori file that lists it
  size_t apriori_position = 0;  // 1 for the first the apriori file lists; 0 when not listed
  size_t apriori_count = 0;     // how many the apriori file lists
};

// The new image; `placed`, when given, receives where each file went, in order. Throws, with one
// line saying why, when the image is not a flash image or is damaged (a checksum, a size), a file
// is not a valid FFS file, a file of that name is already in the volume, or the result does not
// fit.
Bytes InsertFiles(ByteView image, const InsertRequest& request, const Limits& limits,
                  std::vector<Placement>* placed = nullptr);

// What a volume accepts as a new file, checked: its size is the file's length, both checksums
// hold, it is not a pad file, its name is neither the pad files' (all 0xFF) nor all zero, and
// its PE32 and TE sections would load (see CheckExecutableSections). `image ffs` checks what it
// builds with this too. `what` names the file in the error.
void CheckFfsFile(ByteView file, const std::string& what);

}  // namespace fwimage
