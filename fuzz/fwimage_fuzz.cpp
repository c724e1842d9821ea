// SPDX-License-Identifier: Apache-2.0
// Firmware-image parsing and insertion on arbitrary bytes. The first byte chooses what to do:
// bit 0 inserts a small PEIM file into one of the image's volumes, bit 1 names it in the PEI
// apriori file too, bit 2 first makes the checksums of the top-level volumes' headers and
// files right (so that mutations reach past them), bits 7:3 pick the volume (in reading
// order); the rest is the image.
// Whatever the bytes, reading and inserting either succeed or refuse with a FormatError: any
// other exception, a crash, a read out of bounds or a decode past the limit is a finding. An
// insertion that succeeds must leave an image of the same length whose every checksum holds
// and whose chosen volume holds the new file.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>

#include "fwimage/ffs_file.h"
#include "fwimage/format_error.h"
#include "fwimage/image_reader.h"
#include "fwimage/insert.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"
#include "fwimage/volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Small enough that one input stays well under a second with the sanitizers.
constexpr fwimage::Limits kLimits{.max_decoded = 1 << 20, .max_depth = 8};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void Volumes(const std::vector<fwimage::VolumeNode>& volumes,
             std::vector<const fwimage::VolumeNode*>& out) {
  for (const fwimage::VolumeNode& volume : volumes) {
    out.push_back(&volume);
    for (const fwimage::FileNode& file : volume.files) {
      Volumes(file.volumes, out);
    }
  }
}

fwimage::Bytes NewFile() {
  fwimage::Bytes depex =
      fwimage::BuildSection(fwimage::section::kTypePeiDepex, fwimage::Bytes{0x06, 0x08});
  return fwimage::BuildFile(fwimage::KnownGuid("5AC4B368-CADB-4D6F-B5F3-418032A85FBB"),
                            fwimage::ffs::kTypePeim, fwimage::ffs::kAttribChecksum, depex, false);
}

// Recomputes the header checksum of every top-level volume and both checksums of its files,
// as far as their sizes let the walk go.
void RepairChecksums(fwimage::Bytes& image) {
  for (uint64_t at = 0; at + fwimage::fv::kSignature + 4 <= image.size(); at += 8) {
    if (!fwimage::HasVolumeSignature(image, at) || image.size() - at < fwimage::fv::kBlockMap) {
      continue;
    }
    uint16_t header_length = fwimage::Le16(image, at + fwimage::fv::kHeaderLength);
    if (header_length % 2 != 0 || header_length > image.size() - at) {
      continue;
    }
    fwimage::PutLe(&image[at + fwimage::fv::kChecksum], 0, 2);
    uint16_t sum = 0;
    for (uint64_t i = 0; i < header_length; i += 2) {
      sum = static_cast<uint16_t>(sum + fwimage::Le16(image, at + i));
    }
    fwimage::PutLe(&image[at + fwimage::fv::kChecksum], static_cast<uint16_t>(-sum), 2);
    try {
      fwimage::ByteView rest(image.data() + at, image.size() - at);
      fwimage::VolumeHeader header = *fwimage::ReadVolumeHeader(rest, fwimage::Damage::Stop());
      uint64_t file = header.files_start;
      while (file + fwimage::ffs::kHeaderSize <= header.length) {
        fwimage::FileHeader h = fwimage::ReadFileHeader(
            fwimage::ByteView(image.data() + at + file, header.length - file));
        fwimage::UpdateChecksums(&image[at + file], h.size);
        file = fwimage::AlignUp(file + h.size, fwimage::ffs::kFileAlignment);
      }
    } catch (const fwimage::FormatError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  uint8_t mode = data[0];
  fwimage::Bytes bytes(data + 1, data + size);
  if (mode & 4) {
    RepairChecksums(bytes);
  }
  fwimage::ByteView image(bytes);
  fwimage::ImageTree tree;
  try {
    tree = fwimage::ReadImage(image, kLimits);
  } catch (const fwimage::FormatError&) {
    return 0;
  }
  if ((mode & 1) == 0) {
    return 0;
  }
  std::vector<const fwimage::VolumeNode*> volumes;
  Volumes(tree.volumes, volumes);
  if (volumes.empty()) {
    Fail("an image read without a volume");
  }
  const fwimage::VolumeNode* target = volumes[(mode >> 3) % volumes.size()];
  if (!target->header.name) {
    return 0;
  }
  fwimage::InsertRequest request{*target->header.name, {NewFile()}, (mode & 2) != 0};
  fwimage::Bytes result;
  try {
    result = fwimage::InsertFiles(image, request, kLimits);
  } catch (const fwimage::FormatError&) {
    return 0;
  }
  if (result.size() != image.size()) {
    Fail("the image changed length");
  }
  fwimage::ImageTree after;
  try {
    after = fwimage::ReadImage(result, kLimits);
  } catch (const fwimage::FormatError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    Fail("the written image cannot be read back");
  }
  if (after.bad_checksums != 0 || fwimage::FirstDamage(after)) {
    Fail("the written image has bad checksums or other damage");
  }
  std::vector<const fwimage::VolumeNode*> after_volumes;
  Volumes(after.volumes, after_volumes);
  fwimage::Guid name = fwimage::ReadFileHeader(request.files[0]).name;
  bool found = false;
  for (const fwimage::VolumeNode* volume : after_volumes) {
    if (volume->header.name == target->header.name) {
      for (const fwimage::FileNode& file : volume->files) {
        found |= file.entry.header.name == name;
      }
    }
  }
  if (!found) {
    Fail("the chosen volume does not hold the new file");
  }
  return 0;
}
