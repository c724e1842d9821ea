// SPDX-License-Identifier: Apache-2.0
// Small FFS pieces that the image tests build their images from (apriori name lists, modules,
// pad files, a volume header's checksum set right), and `image list` run over such an image.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>

#include "fwimage/bytes.h"
#include "support/pi_builder.h"
#include "support/tool_run.h"
#include "tools/commands/image_command.h"

namespace test {

inline const char* const kPeiAprioriName = "1B45CC0A-156A-428A-AF62-49864DA0E6E6";
inline const char* const kDxeAprioriName = "FC510EE7-FFDC-11D4-BD41-0080C73C8881";
inline const char* const kPadName = "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF";

// The GUIDs one after another, as an apriori file's RAW section lists them.
inline Bytes Names(std::initializer_list<const char*> names) {
  Bytes list;
  for (const char* name : names) {
    Guid g = G(name);
    list.insert(list.end(), g.bytes.begin(), g.bytes.end());
  }
  return list;
}

// Sets the checksum of the 0x48-byte volume header at `at` right again.
inline void Restamp(Bytes& image, size_t at) {
  Put(image, at + 0x32, 0, 2);
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x48; i += 2) {
    sum = static_cast<uint16_t>(sum + (image[at + i] | image[at + i + 1] << 8));
  }
  Put(image, at + 0x32, static_cast<uint16_t>(-sum), 2);
}

// The volume at the start of `volume` declaring no alignment (1 byte: bits 20:16 of its
// attributes clear), as one that lies in a section off 16 bytes must.
inline Bytes DeclaringNoAlignment(Bytes volume) {
  volume[0x2E] = static_cast<uint8_t>(volume[0x2E] & 0xE0);
  Restamp(volume, 0);
  return volume;
}

inline std::string WriteImage(const std::string& name, const Bytes& bytes) {
  return WriteTempFile(name, std::string(bytes.begin(), bytes.end()));
}

// `image list` over the image written to `path`.
inline ProgramRun ListImage(const std::string& path, bool json = false) {
  return RunInProcess(earlyio::RunImageList,
                      earlyio::ImageListOptions{.image = path, .json = json});
}

}  // namespace test
