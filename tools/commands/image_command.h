// SPDX-License-Identifier: Apache-2.0
// `earlyio image`: firmware images through the fwimage library. `list` shows an image's
// volumes and files, `insert` puts FFS files into a volume (also one inside an LZMA section),
// `ffs` builds a PEIM's FFS file from its PE32 image, `pe32` turns an ELF executable into that
// PE32 image.
#pragma once

#include <optional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "fwimage/guid.h"
#include "fwimage/insert.h"

namespace earlyio {

struct ImageListOptions {
  std::string image{};  // "-": standard input
  bool json = false;
};

struct ImageInsertOptions {
  std::string image{};
  fwimage::VolumeRef volume{};  // by its name GUID, its offset in the image, or its index
  std::vector<std::string> files{};
  bool apriori = false;
  std::string output{};  // "-": standard output
  bool json = false;
  bool any_machine = false;  // insert modules built for another machine than their core
};

struct ImageFfsOptions {
  std::string pe32;
  fwimage::Guid guid{};
  std::string name;                    // the UI section's text
  std::vector<fwimage::Guid> depex{};  // PPI GUIDs that must all be there; none: "true"
  std::optional<std::string> version;
  std::string output;
};

struct ImagePe32Options {
  std::string elf;
  std::string output;
};

// `in` is standard input, read for an input named "-"; `out` takes an output named "-".
int RunImageList(const ImageListOptions& options, std::ostream& out, std::ostream& err,
                 std::istream& in);
int RunImageInsert(const ImageInsertOptions& options, std::ostream& out, std::ostream& err,
                   std::istream& in);
int RunImageFfs(const ImageFfsOptions& options, std::ostream& out, std::ostream& err,
                std::istream& in);
int RunImagePe32(const ImagePe32Options& options, std::ostream& out, std::ostream& err,
                 std::istream& in);

}  // namespace earlyio
