// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/exit_status.h"
#include "tools/commands/image_command.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <new>

#include "fwimage/elf_pe32.h"
#include "fwimage/file_io.h"
#include "fwimage/image_checks.h"
#include "fwimage/image_reader.h"
#include "fwimage/insert.h"
#include "fwimage/peim_file.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"
#include "tools/vocabulary/input_error.h"
#include "tools/vocabulary/number.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/report/image_report.h"
#include "tools/vocabulary/message.h"
#include "tools/report/printer.h"

namespace earlyio {

namespace {

using fwimage::Bytes;
using fwimage::FormatError;
using fwimage::Guid;

// A file as messages name it: a control character in its name is shown escaped, as in any value.
std::string InputName(const std::string& path) {
  return path == "-" ? "standard input" : Escaped(path);
}

// The file system's refusals name the file as it was given: they are named again escaped.
template <typename Access>
auto NamedEscaped(const std::string& path, Access access) -> decltype(access()) {
  try {
    return access();
  } catch (const fwimage::WriteError& e) {
    std::string_view what = e.what();
    if (!what.starts_with(path)) {
      throw;
    }
    throw fwimage::WriteError(Escaped(path) + std::string(what.substr(path.size())));
  } catch (const FormatError& e) {
    std::string_view what = e.what();
    if (!what.starts_with(path)) {
      throw;
    }
    throw FormatError(Escaped(path) + std::string(what.substr(path.size())));
  }
}

// An input file, "-" for standard input; larger than any flash image is refused before it is
// read whole.
Bytes ReadInput(const std::string& option, const std::string& path, std::istream& in) {
  if (path.empty()) {
    throw FormatError(option + ": an empty file name");
  }
  if (path == "-") {
    return fwimage::ReadWholeStream(in, InputName(path));
  }
  return NamedEscaped(path, [&] { return fwimage::ReadWholeFile(path); });
}

// Checks -o before any work: "-" is standard output (refused on a terminal), anything else
// must be a file that can be written.
void CheckOutput(const std::string& path, std::ostream& out) {
  if (path.empty()) {
    throw FormatError("-o: an empty file name");
  }
  if (path == "-") {
    if (&out == &std::cout && ::isatty(STDOUT_FILENO)) {
      throw FormatError("-o -: standard output is a terminal; redirect it or give -o FILE");
    }
    return;
  }
  NamedEscaped(path, [&] { fwimage::CheckWritable(path); });
}

void WriteOutput(const std::string& path, const Bytes& data, std::ostream& out) {
  if (path == "-") {
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    // A failed write is reported once, with its reason, when the program closes standard
    // output.
    out.flush();
    return;
  }
  NamedEscaped(path, [&] { fwimage::WriteWholeFile(path, data); });
}

// A --file that is a PE32 image (MS-DOS header, PE signature where it points), not the FFS file
// built from one: said so, with the subcommand that builds it.
void RefusePe32(fwimage::ByteView file, const std::string& name) {
  using namespace fwimage::pe;
  if (file.size() < kPeOffsetField + 4 || file[0] != 'M' || file[1] != 'Z') {
    return;
  }
  const uint64_t pe = fwimage::Le32(file, kPeOffsetField);
  if (pe <= file.size() - 4 && fwimage::Le32(file, pe) == kPeSignature) {
    throw FormatError(name + ": a PE32 image, not an FFS file: earlyio image ffs --pe32 " + name +
                      " builds its FFS file");
  }
}

// Only one input at a time can be standard input.
void OneStandardInput(const std::vector<std::string>& paths) {
  if (std::count(paths.begin(), paths.end(), "-") > 1) {
    throw FormatError("only one input can be standard input ('-')");
  }
}

VolumeForms FormsOf(const fwimage::ImageTree& tree) {
  VolumeForms forms;
  std::vector<fwimage::PlacedVolume> places = fwimage::VolumesInOrder(tree.volumes);
  std::map<Guid, int> names;
  for (const fwimage::PlacedVolume& p : places) {
    if (p.volume->header.name) {
      ++names[*p.volume->header.name];
    }
  }
  for (size_t i = 0; i < places.size(); ++i) {
    const fwimage::VolumeHeader& h = places[i].volume->header;
    forms.index[places[i].volume] = i + 1;
    if (!h.name || names[*h.name] > 1) {
      forms.form[places[i].volume] = "--volume index:" + std::to_string(i + 1);
    }
  }
  return forms;
}

int Refuse(std::ostream& err, const std::string& command, const std::string& message,
           int status = kExitBadInput) {
  Say(err, "image " + command, message);
  return status;
}

// Text that goes into a UI or version section as UTF-16.
void CheckText(const std::string& option, const std::string& text) {
  try {
    fwimage::Utf16(text);
  } catch (const FormatError& e) {
    throw FormatError(option + ": " + e.what());
  }
}

std::string Count(int n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// What went wrong in a tree, for stderr: "1 bad checksum, 2 faults, 1 section not read".
std::string FaultSummary(const fwimage::ImageTree& tree) {
  std::string text;
  for (auto [n, what] : {std::pair{tree.bad_checksums, "bad checksum"},
                         std::pair{tree.damage, tree.bad_checksums ? "other fault" : "fault"}}) {
    if (n > 0) {
      text += (text.empty() ? "" : ", ") + Count(n, what);
    }
  }
  if (tree.unread > 0) {
    text += (text.empty() ? "" : ", ") + std::to_string(tree.unread) +
            (tree.unread == 1 ? " section" : " sections") + " not read";
  }
  return text;
}

}  // namespace

int RunImageList(const ImageListOptions& options, std::ostream& out, std::ostream& err,
                 std::istream& in) {
  fwimage::ImageTree tree;
  std::optional<fwimage::FileNode> lone;
  std::string name = InputName(options.image);
  try {
    Bytes image = ReadInput("IMAGE", options.image, in);
    // A lone FFS file: no volume at its start, and a file header whose size is the input's
    // length and whose checksum holds (the volumes an FV-image file holds are its own). Where
    // the size differs, an input with no volume whose start reads as a named file header with
    // its checksum right is that file, damaged.
    std::optional<fwimage::FileHeader> header;
    if (!fwimage::HasVolumeSignature(image, 0)) {
      try {
        header = fwimage::ReadFileHeaderFields(image);
      } catch (const FormatError&) {
      }
    }
    bool whole_file = header && header->size == image.size();
    bool sound = header && fwimage::HeaderChecksumOk(image, *header) &&
                 !header->name.AllBytes(0x00) && !header->name.AllBytes(0xFF);
    if (whole_file && fwimage::HeaderChecksumOk(image, *header)) {
      lone = fwimage::ReadLoneFile(image, fwimage::Limits{}, tree);
    } else {
      try {
        tree = fwimage::ReadImage(image, fwimage::Limits{});
        fwimage::MarkMismatches(tree);
      } catch (const FormatError& e) {
        if (!whole_file && !sound) {
          throw FormatError(name + ": " + e.what());
        }
        lone = fwimage::ReadLoneFile(image, fwimage::Limits{}, tree);  // its header is damaged
      }
    }
  } catch (const FormatError& e) {
    return Refuse(err, "list", e.what());
  } catch (const std::bad_alloc&) {
    return Refuse(err, "list", "out of memory");
  }
  Print(ImageListReport{&tree, lone ? &*lone : nullptr, lone ? VolumeForms{} : FormsOf(tree)},
        FormOf(options.json), out);
  if (tree.Faults() > 0) {
    return Refuse(err, "list", name + ": " + FaultSummary(tree));
  }
  return kExitOk;
}

int RunImageInsert(const ImageInsertOptions& options, std::ostream& out, std::ostream& err,
                   std::istream& in) {
  std::vector<fwimage::Placement> placed;
  fwimage::VolumeRef volume;
  try {
    CheckOutput(options.output, out);
    std::vector<std::string> inputs = options.files;
    inputs.push_back(options.image);
    OneStandardInput(inputs);
    fwimage::InsertRequest request;
    volume = options.volume;
    request.volume = volume;
    request.apriori = options.apriori;
    request.any_machine = options.any_machine;
    for (const std::string& path : options.files) {
      request.files.push_back(ReadInput("--file", path, in));
      RefusePe32(request.files.back(), InputName(path));
      fwimage::CheckFfsFile(request.files.back(), InputName(path));
    }
    Bytes image = ReadInput("IMAGE", options.image, in);
    Bytes result;
    try {
      result = fwimage::InsertFiles(image, request, fwimage::Limits{}, &placed);
    } catch (const FormatError& e) {
      throw FormatError(InputName(options.image) + ": " + e.what());
    }
    WriteOutput(options.output, result, out);
  } catch (const fwimage::WriteError& e) {
    return Refuse(err, "insert", e.what(), kExitWriteError);
  } catch (const FormatError& e) {
    return Refuse(err, "insert", e.what());
  } catch (const InputError& e) {
    return Refuse(err, "insert", e.what());
  } catch (const std::bad_alloc&) {
    return Refuse(err, "insert", "out of memory");
  }
  // With the image on standard output, the report goes to stderr.
  std::ostream& report = options.output == "-" ? err : out;
  Print(InsertReport{volume.Text(), options.output == "-" ? "standard output" : options.output,
                     &placed},
        FormOf(options.json), report);
  return kExitOk;
}

int RunImageFfs(const ImageFfsOptions& options, std::ostream& out, std::ostream& err,
                std::istream& in) {
  try {
    CheckOutput(options.output, out);
    fwimage::PeimParts parts;
    parts.name = options.guid;
    if (options.name.empty()) {
      throw FormatError("--name: the user-interface name is empty");
    }
    parts.ui_name = options.name;
    parts.version = options.version;
    CheckText("--name", options.name);
    if (options.version) {
      CheckText("--version", *options.version);
    }
    parts.depex = options.depex;
    parts.pe32 = ReadInput("--pe32", options.pe32, in);
    Bytes file;
    try {
      file = fwimage::BuildPeimFile(parts);
    } catch (const FormatError& e) {
      throw FormatError(InputName(options.pe32) + ": " + e.what());
    }
    // What a volume would refuse is refused here, in the words `insert` uses.
    fwimage::CheckFfsFile(file, InputName(options.pe32));
    WriteOutput(options.output, file, out);
  } catch (const fwimage::WriteError& e) {
    return Refuse(err, "ffs", e.what(), kExitWriteError);
  } catch (const FormatError& e) {
    return Refuse(err, "ffs", e.what());
  } catch (const std::bad_alloc&) {
    return Refuse(err, "ffs", "out of memory");
  }
  return kExitOk;
}

int RunImagePe32(const ImagePe32Options& options, std::ostream& out, std::ostream& err,
                 std::istream& in) {
  try {
    CheckOutput(options.output, out);
    Bytes elf = ReadInput("--elf", options.elf, in);
    Bytes image;
    try {
      image = fwimage::ElfToPe32(elf);
    } catch (const FormatError& e) {
      throw FormatError(InputName(options.elf) + ": " + e.what());
    }
    WriteOutput(options.output, image, out);
  } catch (const fwimage::WriteError& e) {
    return Refuse(err, "pe32", e.what(), kExitWriteError);
  } catch (const FormatError& e) {
    return Refuse(err, "pe32", e.what());
  } catch (const std::bad_alloc&) {
    return Refuse(err, "pe32", "out of memory");
  }
  return kExitOk;
}

}  // namespace earlyio
