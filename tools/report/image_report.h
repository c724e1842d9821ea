// SPDX-License-Identifier: Apache-2.0
// What `earlyio image list` read (an image's volumes, padding, files, sections and variable
// stores, or a lone FFS file) and where `earlyio image insert` put the files; each with its
// text and JSON renderers.
#pragma once

#include <stdint.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fwimage/image_reader.h"
#include "fwimage/insert.h"

namespace earlyio {

// Each volume's index (from 1, depth first) and, for one that its name cannot reach (unnamed, or
// named like another), the --volume form that reaches it.
struct VolumeForms {
  std::map<const fwimage::VolumeNode*, size_t> index;
  std::map<const fwimage::VolumeNode*, std::string> form;
};

struct ImageListReport {
  const fwimage::ImageTree* tree;  // its counts of faults; its volumes unless `lone`
  const fwimage::FileNode* lone;   // a lone FFS file, or nullptr
  VolumeForms forms;
};

void PrintText(const ImageListReport& report, std::ostream& out);
// One object on one line.
void PrintJson(const ImageListReport& report, std::ostream& out);

struct InsertReport {
  std::string volume;  // as --volume named it
  std::string output;  // "standard output" or the file
  const std::vector<fwimage::Placement>* placed;
};

void PrintText(const InsertReport& report, std::ostream& out);
void PrintJson(const InsertReport& report, std::ostream& out);

}  // namespace earlyio
