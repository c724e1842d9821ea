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
#include "fwimage/known_guids.h"
#include "fwimage/limits.h"

namespace fwimage {

// Which volume: by its name (from its extended header), by its offset in the image (a top-level
// volume), or by its index, 1 for the first, counting every volume depth first as `image list`
// shows them (volumes in files after the volume that holds them).
struct VolumeRef {
  enum class By { kName, kOffset, kIndex };
  By by = By::kName;
  Guid name;
  uint64_t number = 0;  // the offset or the index

  VolumeRef() = default;
  VolumeRef(const Guid& volume_name) : name(volume_name) {}  // NOLINT: a name is the usual way
  static VolumeRef Offset(uint64_t offset) { return {By::kOffset, offset}; }
  static VolumeRef Index(uint64_t index) { return {By::kIndex, index}; }
  // As typed: the name GUID, "0x1000" or "index:3".
  std::string Text() const;

 private:
  VolumeRef(By kind, uint64_t value) : by(kind), number(value) {}
};

struct InsertRequest {
  VolumeRef volume;
  std::vector<Bytes> files;  // whole FFS files, in order
  bool apriori = false;      // also list them in the volume's apriori file (PEI or DXE)
  // Insert PE32 and TE images whose machine differs from that of the core that runs them (the
  // volume's PEI core, else the image's SEC; the DXE core for DXE-phase files).
  bool any_machine = false;
};

// Where an inserted file went.
struct Placement {
  Guid name;
  uint64_t offset = 0;            // from the volume's start
  uint64_t raised_alignment = 0;  // the volume's new alignment, when this insertion raised it
  AprioriKind apriori_kind = AprioriKind::kNone;  // the apriori file that lists it
  size_t apriori_position = 0;  // 1 for the first the apriori file lists; 0 when not listed
  size_t apriori_count = 0;     // how many the apriori file lists
};

// The new image; `placed`, when given, receives where each file went, in order. Throws, with one
// line saying why, when the image is not a flash image or is damaged (a checksum, a size), a file
// is not a valid FFS file, a file of that name is already in the volume, a module's machine
// differs from its core's (unless `any_machine`), a file asks for more alignment than the volume
// can promise where it lies, or the result does not fit. A file that asks for more alignment than
// the volume's attributes promise raises them, when the volume's place honours the new alignment.
Bytes InsertFiles(ByteView image, const InsertRequest& request, const Limits& limits,
                  std::vector<Placement>* placed = nullptr);

// What a volume accepts as a new file, checked: its size is the file's length, both checksums
// hold, it is not a pad file, its name is neither the pad files' (all 0xFF) nor all zero, and
// its PE32 and TE sections would load (see CheckExecutableSections). `image ffs` checks what it
// builds with this too. `what` names the file in the error.
void CheckFfsFile(ByteView file, const std::string& what);

}  // namespace fwimage
