#include "tools/cli/exit_status.h"
#include "tools/commands/image_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

#include "fwimage/file_io.h"
#include "tools/commands/commands.h"
#include "fwimage/image_reader.h"
#include "fwimage/insert.h"
#include "fwimage/peim_file.h"
#include "fwimage/section.h"
#include "tools/input/input_error.h"

namespace earlyio {

namespace {

using fwimage::Bytes;
using fwimage::FormatError;
using fwimage::Guid;

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

Guid GuidOption(const std::string& text, const std::string& what) {
  std::optional<Guid> guid = Guid::FromText(text);
  if (!guid) {
    throw FormatError(what + ": '" + text + "' is not a GUID (8-4-4-4-12 hexadecimal digits)");
  }
  return *guid;
}

std::string Checksums(const fwimage::FileEntry& entry) {
  if (entry.header_ok && entry.data_ok) {
    return "checksums ok";
  }
  if (!entry.header_ok && !entry.data_ok) {
    return "BAD header and data checksums";
  }
  return entry.header_ok ? "BAD data checksum" : "BAD header checksum";
}

void ListVolume(const fwimage::VolumeNode& volume, int depth, std::ostream& out) {
  std::string indent(2 * depth, ' ');
  const fwimage::VolumeHeader& h = volume.header;
  out << indent << "volume " << (h.name ? h.name->Text() : std::string("(unnamed)")) << "  at "
      << Hex(volume.offset, 8) << " of the " << volume.container << "  size " << Hex(h.length, 8);
  if (!h.ffs) {
    out << "  file system " << h.file_system.Text() << " (not read)\n";
    return;
  }
  out << "  free " << Hex(volume.layout.FreeSpace(h), 8) << "  " << (h.ffs3 ? "FFS3" : "FFS2")
      << ", erase polarity " << (h.ErasePolarity() ? 1 : 0) << "\n";
  for (const fwimage::FileNode& file : volume.files) {
    const fwimage::FileEntry& e = file.entry;
    out << indent << "  file " << e.header.name.Text() << "  at " << Hex(e.offset, 8) << "  "
        << fwimage::FileTypeName(e.header.type) << "  size " << Hex(e.header.size, 8) << "  "
        << Checksums(e);
    if (e.deleted) {
      out << "  deleted";
    }
    if (file.lzma_sections > 0) {
      out << "  LZMA";
    }
    if (!file.ui_name.empty()) {
      out << "  \"" << file.ui_name << "\"";
    }
    if (!file.version.empty()) {
      out << "  version \"" << file.version << "\"";
    }
    auto listed = std::find(volume.apriori.begin(), volume.apriori.end(), e.header.name);
    if (!e.deleted && listed != volume.apriori.end()) {
      out << "  apriori " << (listed - volume.apriori.begin()) + 1;
    }
    out << "\n";
    for (const fwimage::VolumeNode& inner : file.volumes) {
      ListVolume(inner, depth + 2, out);
    }
  }
  if (!volume.apriori.empty()) {
    out << indent << "  PEI apriori file, dispatched first in this order:\n";
    for (size_t i = 0; i < volume.apriori.size(); ++i) {
      out << indent << "    " << i + 1 << "  " << volume.apriori[i].Text();
      auto file = std::find_if(volume.files.begin(), volume.files.end(), [&](const auto& f) {
        return !f.entry.deleted && f.entry.header.name == volume.apriori[i];
      });
      if (file == volume.files.end()) {
        out << "  (no such file in this volume)";
      } else if (!file->ui_name.empty()) {
        out << "  \"" << file->ui_name << "\"";
      }
      out << "\n";
    }
  }
}

int Refuse(std::ostream& err, const std::string& command, const std::string& message,
           int status = kExitBadInput) {
  err << "earlyio image " << command << ": " << message << "\n";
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

int CannotWrite(std::ostream& err, const std::string& command, const fwimage::WriteError& e) {
  return Refuse(err, command, e.what(), kExitWriteError);
}

}  // namespace

int RunImageList(const ImageListOptions& options, std::ostream& out, std::ostream& err) {
  fwimage::ImageTree tree;
  try {
    Bytes image = fwimage::ReadWholeFile(options.image);
    try {
      tree = fwimage::ReadImage(image, fwimage::Limits{});
    } catch (const FormatError& e) {
      throw FormatError(options.image + ": " + e.what());
    }
  } catch (const FormatError& e) {
    return Refuse(err, "list", e.what());
  } catch (const std::bad_alloc&) {
    return Refuse(err, "list", "out of memory");
  }
  for (const fwimage::VolumeNode& volume : tree.volumes) {
    ListVolume(volume, 0, out);
  }
  if (tree.bad_checksums > 0) {
    return Refuse(err, "list",
                  options.image + ": " + std::to_string(tree.bad_checksums) + " bad checksum" +
                      (tree.bad_checksums == 1 ? "" : "s"));
  }
  return kExitOk;
}

int RunImageInsert(const ImageInsertOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<fwimage::Placement> placed;
  try {
    if (options.output.empty()) {
      throw FormatError("-o OUT is required");
    }
    fwimage::InsertRequest request;
    request.volume = GuidOption(options.volume, "--volume");
    request.apriori = options.apriori;
    for (const std::string& path : options.files) {
      request.files.push_back(fwimage::ReadWholeFile(path));
      fwimage::CheckFfsFile(request.files.back(), path);
    }
    Bytes image = fwimage::ReadWholeFile(options.image);
    Bytes result;
    try {
      result = fwimage::InsertFiles(image, request, fwimage::Limits{}, &placed);
    } catch (const FormatError& e) {
      throw FormatError(options.image + ": " + e.what());
    }
    fwimage::WriteWholeFile(options.output, result);
  } catch (const fwimage::WriteError& e) {
    return CannotWrite(err, "insert", e);
  } catch (const FormatError& e) {
    return Refuse(err, "insert", e.what());
  } catch (const std::bad_alloc&) {
    return Refuse(err, "insert", "out of memory");
  }
  for (const fwimage::Placement& p : placed) {
    out << "inserted file " << p.name.Text() << " into volume " << options.volume << " at "
        << Hex(p.offset, 8);
    if (p.apriori_position != 0) {
      out << ", named in the PEI apriori file (" << p.apriori_position << " of " << p.apriori_count
          << ")\n";
    } else {
      out << ", not named in an apriori file\n";
    }
  }
  return kExitOk;
}

int RunImageFfs(const ImageFfsOptions& options, std::ostream& /*out*/, std::ostream& err) {
  try {
    if (options.output.empty()) {
      throw FormatError("-o OUT is required");
    }
    fwimage::PeimParts parts;
    parts.name = GuidOption(options.guid, "--guid");
    if (options.name.empty()) {
      throw FormatError("--name: the user-interface name is empty");
    }
    parts.ui_name = options.name;
    parts.version = options.version;
    CheckText("--name", options.name);
    if (options.version) {
      CheckText("--version", *options.version);
    }
    if (options.depex.empty()) {
      throw FormatError("--depex: give 'true' or PPI GUIDs");
    }
    if (!(options.depex.size() == 1 && options.depex[0] == "true")) {
      for (const std::string& text : options.depex) {
        parts.depex.push_back(GuidOption(text, "--depex"));
      }
    }
    parts.pe32 = fwimage::ReadWholeFile(options.pe32);
    Bytes file;
    try {
      file = fwimage::BuildPeimFile(parts);
    } catch (const FormatError& e) {
      throw FormatError(options.pe32 + ": " + e.what());
    }
    fwimage::WriteWholeFile(options.output, file);
  } catch (const fwimage::WriteError& e) {
    return CannotWrite(err, "ffs", e);
  } catch (const FormatError& e) {
    return Refuse(err, "ffs", e.what());
  } catch (const std::bad_alloc&) {
    return Refuse(err, "ffs", "out of memory");
  }
  return kExitOk;
}

void AddImageCommand(CLI::App& app, int& status) {
  CLI::App* image = app.add_subcommand(
      "image",
      "Firmware images: list a flash image, insert FFS files into one of its volumes, "
      "build a PEIM's FFS file");
  image->require_subcommand(1);
  image->footer(FooterWithExitStatus(""));

  auto list = std::make_shared<ImageListOptions>();
  CLI::App* list_cmd = image->add_subcommand(
      "list",
      "The image's firmware volumes (name, offset, size, free space) and their files (name, "
      "offset, type, size, checksums, UI name), going into LZMA and FV-image sections");
  list_cmd->add_option("IMAGE", list->image, "Flash image")->required();
  list_cmd->footer(FooterWithExitStatus(
      "A bad checksum exits with 2 after the whole listing; an image that cannot be read "
      "exits with 2 at once."));
  list_cmd->callback([list, &status] { status = RunImageList(*list, std::cout, std::cerr); });

  auto insert = std::make_shared<ImageInsertOptions>();
  CLI::App* insert_cmd = image->add_subcommand(
      "insert",
      "Write a copy of IMAGE with FFS files added at the end of a volume, also one inside an "
      "LZMA section (decoded, changed, encoded again); every volume keeps its size and offset");
  insert_cmd->add_option("IMAGE", insert->image, "Flash image")->required();
  insert_cmd->add_option("--volume", insert->volume, "The volume's name GUID")->required();
  insert_cmd->add_option("--file", insert->files, "FFS files, in order")->required();
  insert_cmd->add_flag("--apriori", insert->apriori,
                       "Also append the files' names to the volume's PEI apriori file");
  insert_cmd->add_option("-o,--output", insert->output, "The new image")->required();
  insert_cmd->footer(FooterWithExitStatus(""));
  insert_cmd->callback(
      [insert, &status] { status = RunImageInsert(*insert, std::cout, std::cerr); });

  auto ffs = std::make_shared<ImageFfsOptions>();
  auto version = std::make_shared<std::string>();
  CLI::App* ffs_cmd = image->add_subcommand(
      "ffs",
      "Build a PEIM's FFS file from its PE32 image: PEI dependency section, a RAW section that "
      "puts the image on its section alignment, PE32, user interface, optional version");
  ffs_cmd->add_option("--pe32", ffs->pe32, "The PE32 image")->required();
  ffs_cmd->add_option("--guid", ffs->guid, "The file's name GUID")->required();
  ffs_cmd->add_option("--name", ffs->name, "The user-interface name")->required();
  ffs_cmd->add_option("--depex", ffs->depex,
                      "'true' (default), or the PPI GUIDs the entry needs (all of them)");
  CLI::Option* version_option =
      ffs_cmd->add_option("--version", *version, "A version section's text");
  ffs_cmd->add_option("-o,--output", ffs->output, "The FFS file")->required();
  ffs_cmd->footer(FooterWithExitStatus(""));
  ffs_cmd->callback([ffs, version, version_option, &status] {
    if (version_option->count() > 0) {
      ffs->version = *version;
    }
    status = RunImageFfs(*ffs, std::cout, std::cerr);
  });
}

}  // namespace earlyio
