// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/exit_status.h"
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
#include "tools/input/input_error.h"
#include "tools/input/number.h"
#include "tools/report/hex_text.h"
#include "tools/report/json_out.h"
#include "tools/report/message.h"

namespace earlyio {

namespace {

using fwimage::Bytes;
using fwimage::FormatError;
using fwimage::Guid;

// A GUID option, with or without braces.
Guid GuidOption(const std::string& text, const std::string& what) {
  std::string_view bare = text;
  if (bare.size() >= 2 && bare.front() == '{' && bare.back() == '}') {
    bare = bare.substr(1, bare.size() - 2);
  }
  std::optional<Guid> guid = Guid::FromText(bare);
  if (!guid) {
    throw FormatError(what + ": '" + text +
                      "' is not a GUID (8-4-4-4-12 hexadecimal digits, braces optional)");
  }
  return *guid;
}

// --volume: a name GUID, an offset in the image, or "index:N" (from 1, as `list` counts).
fwimage::VolumeRef VolumeOption(const std::string& text) {
  const std::string index = "index:";
  if (text.rfind(index, 0) == 0) {
    uint64_t n =
        ParseNumber(std::string_view(text).substr(index.size()), UINT32_MAX, "--volume index");
    if (n == 0) {
      throw FormatError("--volume index: volumes count from 1");
    }
    return fwimage::VolumeRef::Index(n);
  }
  uint64_t offset = 0;
  if (ParseTextNumber(text, &offset, NumberKind::kHexValue) != TextNumber::kNotNumber) {
    return fwimage::VolumeRef::Offset(
        ParseNumber(text, UINT64_MAX, "--volume", NumberKind::kHexValue));
  }
  return GuidOption(text, "--volume");
}

std::string InputName(const std::string& path) {
  return path == "-" ? "standard input" : path;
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
  return fwimage::ReadWholeFile(path);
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
  fwimage::CheckWritable(path);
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
  fwimage::WriteWholeFile(path, data);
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

// The checksums the file's state says were written, then the state unless it is "valid".
std::string Checksums(const fwimage::FileEntry& e) {
  std::string text;
  if (fwimage::DataChecksumWritten(e.state_bits)) {
    text = !e.HeaderBad() && !e.DataBad() ? "checksums ok"
           : e.HeaderBad() && e.DataBad() ? "BAD header and data checksums"
           : e.HeaderBad()                ? "BAD header checksum"
                                          : "BAD data checksum";
  } else if (fwimage::HeaderChecksumWritten(e.state_bits)) {
    text = e.HeaderBad() ? "BAD header checksum" : "header checksum ok";
  }
  if (e.State() != fwimage::FileState::kDataValid) {
    text += (text.empty() ? "" : "  ") + std::string(fwimage::StateName(e.State()));
  }
  return text;
}

void Faults(const std::vector<std::string>& faults, const std::string& indent, std::ostream& out) {
  for (const std::string& fault : faults) {
    out << indent << "FAULT: " << fault << "\n";
  }
}

bool HasMarks(const fwimage::SectionNode& s) {
  return !s.faults.empty() || !s.unread.empty() ||
         std::any_of(s.sections.begin(), s.sections.end(), HasMarks);
}

// Each volume's index (from 1, depth first) and, for one that its name cannot reach (unnamed, or
// named like another), the --volume form that reaches it.
struct VolumeForms {
  std::map<const fwimage::VolumeNode*, size_t> index;
  std::map<const fwimage::VolumeNode*, std::string> form;
};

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

void ListVolume(const fwimage::VolumeNode& volume, int depth, const VolumeForms& forms,
                std::ostream& out);

// Sections: every one (`all`), or only those with a fault or left unread, and those around
// them.
void ListSections(const std::vector<fwimage::SectionNode>& sections, const fwimage::FileNode& file,
                  const std::string& indent, bool all, int depth, const VolumeForms& forms,
                  std::ostream& out) {
  for (const fwimage::SectionNode& s : sections) {
    if (!all && !HasMarks(s)) {
      continue;
    }
    out << indent << "section at " << Hex(s.offset, 8) << "  " << fwimage::SectionTypeName(s.type)
        << "  size " << Hex(s.size, 8);
    if (s.guid) {
      out << "  " << s.guid->Text();
    }
    out << "\n";
    if (!s.unread.empty()) {
      out << indent << "  NOT READ: " << s.unread << "\n";
    }
    Faults(s.faults, indent + "  ", out);
    ListSections(s.sections, file, indent + "  ", all, depth, forms, out);
    if (all && s.volume >= 0) {
      ListVolume(file.volumes[static_cast<size_t>(s.volume)], depth + 2, forms, out);
    }
  }
}

std::string AprioriMark(const fwimage::VolumeNode& volume, const fwimage::FileEntry& e) {
  if (e.deleted) {
    return "";
  }
  for (const auto& [kind, list] :
       {std::pair{"PEI", &volume.apriori}, std::pair{"DXE", &volume.dxe_apriori}}) {
    auto listed = std::find(list->begin(), list->end(), e.header.name);
    if (listed != list->end()) {
      return std::string("  ") + kind + " apriori " + std::to_string(listed - list->begin() + 1);
    }
  }
  return "";
}

void FileLine(const fwimage::FileNode& file, const std::string& indent, std::ostream& out) {
  const fwimage::FileEntry& e = file.entry;
  out << indent << "file " << e.header.name.Text() << "  at " << Hex(e.offset, 8) << "  "
      << fwimage::FileTypeName(e.header.type);
  if (!file.apriori_kind.empty()) {
    out << " (" << file.apriori_kind << " apriori file)";
  }
  out << "  size " << Hex(e.header.size, 8) << "  " << Checksums(e);
  if (file.lzma_sections > 0) {
    out << "  LZMA";
  }
  if (!file.ui_name.empty()) {
    out << "  \"" << file.ui_name << "\"";
  }
  if (!file.version.empty()) {
    out << "  version \"" << file.version << "\"";
  }
}

void AprioriOrder(const fwimage::VolumeNode& volume, const std::string& kind,
                  const std::vector<Guid>& list, const std::string& indent, std::ostream& out) {
  if (list.empty()) {
    return;
  }
  out << indent << "  " << kind << " apriori file, dispatched first in this order:\n";
  for (size_t i = 0; i < list.size(); ++i) {
    out << indent << "    " << i + 1 << "  " << list[i].Text();
    auto file = std::find_if(volume.files.begin(), volume.files.end(), [&](const auto& f) {
      return !f.entry.deleted && f.entry.header.name == list[i];
    });
    if (file == volume.files.end()) {
      out << "  (no such file in this volume)";
    } else if (!file->ui_name.empty()) {
      out << "  \"" << file->ui_name << "\"";
    }
    out << "\n";
  }
}

std::string VariableState(uint8_t state) {
  std::string name = fwimage::VariableStateName(state);
  return name.empty() ? "state " + Hex(state, 2) : name;
}

// A variable store: its header, each variable (offsets from the volume's start), faults where
// they are.
void ListStore(const fwimage::VariableStore& store, const std::string& indent, std::ostream& out) {
  out << indent << "variable store at " << Hex(store.offset, 8) << "  "
      << (store.authenticated ? "authenticated" : "plain") << "  size " << Hex(store.size, 8)
      << "  free " << Hex(store.FreeSpace(), 8) << "  format " << Hex(store.format, 2) << ", state "
      << Hex(store.state, 2) << "\n";
  Faults(store.faults, indent + "  ", out);
  for (const fwimage::Variable& v : store.variables) {
    out << indent << "  variable \"" << v.name << "\"  " << v.vendor.Text() << "  at "
        << Hex(store.offset + v.offset, 8) << "  attributes " << Hex(v.attributes, 8) << " "
        << fwimage::VariableAttributeNames(v.attributes) << "  data " << Hex(v.data_size, 8) << "  "
        << VariableState(v.state) << "\n";
    Faults(v.faults, indent + "    ", out);
  }
}

void ListVolume(const fwimage::VolumeNode& volume, int depth, const VolumeForms& forms,
                std::ostream& out) {
  std::string indent(2 * depth, ' ');
  const fwimage::VolumeHeader& h = volume.header;
  auto form = forms.form.find(&volume);
  out << indent << "volume " << (h.name ? h.name->Text() : std::string("(unnamed)"));
  if (form != forms.form.end()) {
    out << " (" << form->second << ")";
  }
  out << "  at " << Hex(volume.offset, 8) << " of the " << volume.container << "  size "
      << Hex(h.length, 8);
  if (!h.ffs) {
    out << "  file system " << h.file_system.Text() << (volume.store ? " (NVRAM)" : " (not read)")
        << "\n";
    Faults(volume.faults, indent + "  ", out);
    if (volume.store) {
      ListStore(*volume.store, indent + "  ", out);
    }
    return;
  }
  out << "  free " << Hex(volume.layout.FreeSpace(h), 8) << "  " << (h.ffs3 ? "FFS3" : "FFS2")
      << ", erase polarity " << (h.ErasePolarity() ? 1 : 0) << "\n";
  Faults(volume.faults, indent + "  ", out);
  for (const fwimage::FileNode& file : volume.files) {
    FileLine(file, indent + "  ", out);
    out << AprioriMark(volume, file.entry) << "\n";
    Faults(file.faults, indent + "    ", out);
    ListSections(file.sections, file, indent + "    ", false, depth, forms, out);
    for (const fwimage::VolumeNode& inner : file.volumes) {
      ListVolume(inner, depth + 2, forms, out);
    }
  }
  AprioriOrder(volume, "PEI", volume.apriori, indent, out);
  AprioriOrder(volume, "DXE", volume.dxe_apriori, indent, out);
}

void ListPadding(const fwimage::Padding& p, std::ostream& out) {
  out << "padding  at " << Hex(p.offset, 8) << " of the image  size " << Hex(p.size, 8) << "  "
      << (p.empty ? "empty" : "non-empty") << "\n";
  Faults(p.faults, "  ", out);
}

// JSON: the same tree, one object.
// "offset_hex" after each "offset", as the listing writes offsets.
void OffsetHex(JsonOut& j, uint64_t offset) {
  j.Raw(",\"offset_hex\":").String(Hex(offset, 8));
}

void JsonFaults(JsonOut& j, const std::vector<std::string>& faults) {
  j.Raw("\"faults\":[");
  for (size_t i = 0; i < faults.size(); ++i) {
    j.Raw(i ? "," : "").String(faults[i]);
  }
  j.Char(']');
}

void JsonGuids(JsonOut& j, const std::vector<Guid>& guids) {
  j.Char('[');
  for (size_t i = 0; i < guids.size(); ++i) {
    j.Raw(i ? "," : "").String(guids[i].Text());
  }
  j.Char(']');
}

void JsonVolume(JsonOut& j, const fwimage::VolumeNode& volume, const VolumeForms& forms);

void JsonSections(JsonOut& j, const std::vector<fwimage::SectionNode>& sections,
                  const fwimage::FileNode& file, const VolumeForms& forms) {
  j.Char('[');
  for (size_t i = 0; i < sections.size(); ++i) {
    const fwimage::SectionNode& s = sections[i];
    j.Raw(i ? ",{\"offset\":" : "{\"offset\":").Uint(s.offset);
    OffsetHex(j, s.offset);
    j.Raw(",\"size\":").Uint(s.size);
    j.Raw(",\"type\":")
        .Uint(s.type)
        .Raw(",\"type_name\":")
        .String(fwimage::SectionTypeName(s.type));
    if (s.guid) {
      j.Raw(",\"guid\":").String(s.guid->Text());
    }
    if (!s.unread.empty()) {
      j.Raw(",\"not_read\":").String(s.unread);
    }
    j.Char(',');
    JsonFaults(j, s.faults);
    j.Raw(",\"sections\":");
    JsonSections(j, s.sections, file, forms);
    if (s.volume >= 0) {
      j.Raw(",\"volume\":");
      JsonVolume(j, file.volumes[static_cast<size_t>(s.volume)], forms);
    }
    j.Char('}');
  }
  j.Char(']');
}

void JsonFile(JsonOut& j, const fwimage::FileNode& file, const fwimage::VolumeNode* volume,
              const VolumeForms& forms) {
  const fwimage::FileEntry& e = file.entry;
  j.Raw("{\"name\":").String(e.header.name.Text()).Raw(",\"offset\":").Uint(e.offset);
  OffsetHex(j, e.offset);
  j.Raw(",\"type\":").Uint(e.header.type).Raw(",\"type_name\":");
  j.String(fwimage::FileTypeName(e.header.type)).Raw(",\"size\":").Uint(e.header.size);
  // A checksum the file's state says was never written is null.
  j.Raw(",\"header_checksum_ok\":");
  fwimage::HeaderChecksumWritten(e.state_bits) ? j.Bool(e.header_ok) : j.Raw("null");
  j.Raw(",\"data_checksum_ok\":");
  fwimage::DataChecksumWritten(e.state_bits) ? j.Bool(e.data_ok) : j.Raw("null");
  j.Raw(",\"deleted\":").Bool(e.deleted).Raw(",\"state\":").String(fwimage::StateName(e.State()));
  j.Raw(",\"ui_name\":").String(file.ui_name).Raw(",\"version\":").String(file.version);
  if (!file.apriori_kind.empty()) {
    j.Raw(",\"apriori_file\":").String(file.apriori_kind);
  }
  if (volume != nullptr && !e.deleted) {
    for (const auto& [kind, list] :
         {std::pair{"PEI", &volume->apriori}, std::pair{"DXE", &volume->dxe_apriori}}) {
      auto listed = std::find(list->begin(), list->end(), e.header.name);
      if (listed != list->end()) {
        j.Raw(",\"apriori\":{\"file\":").String(kind).Raw(",\"position\":");
        j.Uint(static_cast<uint64_t>(listed - list->begin()) + 1).Char('}');
      }
    }
  }
  j.Char(',');
  JsonFaults(j, file.faults);
  j.Raw(",\"sections\":");
  JsonSections(j, file.sections, file, forms);
  j.Char('}');
}

void JsonStore(JsonOut& j, const fwimage::VariableStore& store) {
  j.Raw(",\"variable_store\":{\"offset\":").Uint(store.offset);
  j.Raw(",\"signature\":").String(store.signature.Text());
  j.Raw(",\"authenticated\":").Bool(store.authenticated).Raw(",\"size\":").Uint(store.size);
  j.Raw(",\"format\":").Uint(store.format).Raw(",\"state\":").Uint(store.state);
  j.Raw(",\"free\":").Uint(store.FreeSpace()).Char(',');
  JsonFaults(j, store.faults);
  j.Raw(",\"variables\":[");
  for (size_t i = 0; i < store.variables.size(); ++i) {
    const fwimage::Variable& v = store.variables[i];
    j.Raw(i ? ",{\"offset\":" : "{\"offset\":").Uint(store.offset + v.offset);
    j.Raw(",\"name\":").String(v.name).Raw(",\"vendor\":").String(v.vendor.Text());
    j.Raw(",\"attributes\":").Uint(v.attributes).Raw(",\"data_size\":").Uint(v.data_size);
    j.Raw(",\"size\":").Uint(v.size).Raw(",\"state\":").Uint(v.state);
    j.Raw(",\"state_name\":").String(fwimage::VariableStateName(v.state)).Char(',');
    JsonFaults(j, v.faults);
    j.Char('}');
  }
  j.Raw("]}");
}

void JsonVolume(JsonOut& j, const fwimage::VolumeNode& volume, const VolumeForms& forms) {
  const fwimage::VolumeHeader& h = volume.header;
  j.Raw("{\"name\":");
  h.name ? j.String(h.name->Text()) : j.Raw("null");
  if (auto index = forms.index.find(&volume); index != forms.index.end()) {
    j.Raw(",\"index\":").Uint(index->second);
  }
  j.Raw(",\"offset\":").Uint(volume.offset);
  OffsetHex(j, volume.offset);
  j.Raw(",\"container\":").String(volume.container);
  j.Raw(",\"size\":").Uint(h.length).Raw(",\"file_system\":").String(h.file_system.Text());
  j.Raw(",\"read\":").Bool(h.ffs || volume.store);
  if (volume.store) {
    JsonStore(j, *volume.store);
  }
  if (h.ffs) {
    j.Raw(",\"free\":").Uint(volume.layout.FreeSpace(h));
    j.Raw(",\"erase_polarity\":").Uint(h.ErasePolarity() ? 1 : 0);
  }
  j.Char(',');
  JsonFaults(j, volume.faults);
  j.Raw(",\"files\":[");
  for (size_t i = 0; i < volume.files.size(); ++i) {
    j.Raw(i ? "," : "");
    JsonFile(j, volume.files[i], &volume, forms);
  }
  j.Raw("],\"pei_apriori\":");
  JsonGuids(j, volume.apriori);
  j.Raw(",\"dxe_apriori\":");
  JsonGuids(j, volume.dxe_apriori);
  j.Char('}');
}

void JsonTree(JsonOut& j, const fwimage::ImageTree& tree) {
  VolumeForms forms = FormsOf(tree);
  j.Raw("{\"volumes\":[");
  for (size_t i = 0; i < tree.volumes.size(); ++i) {
    j.Raw(i ? "," : "");
    JsonVolume(j, tree.volumes[i], forms);
  }
  j.Raw("],\"padding\":[");
  for (size_t i = 0; i < tree.padding.size(); ++i) {
    const fwimage::Padding& p = tree.padding[i];
    j.Raw(i ? ",{\"offset\":" : "{\"offset\":").Uint(p.offset);
    OffsetHex(j, p.offset);
    j.Raw(",\"size\":").Uint(p.size);
    j.Raw(",\"empty\":").Bool(p.empty).Char(',');
    JsonFaults(j, p.faults);
    j.Char('}');
  }
  j.Raw("],\"bad_checksums\":").Uint(static_cast<uint64_t>(tree.bad_checksums));
  j.Raw(",\"damage\":").Uint(static_cast<uint64_t>(tree.damage));
  j.Raw(",\"not_read\":").Uint(static_cast<uint64_t>(tree.unread)).Char('}');
  j.EndLine();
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
    // length and whose checksum holds (the volumes an FV-image file holds are its own).
    std::optional<fwimage::FileHeader> header;
    if (!fwimage::HasVolumeSignature(image, 0)) {
      try {
        header = fwimage::ReadFileHeader(image);
      } catch (const FormatError&) {
      }
    }
    bool whole_file = header && header->size == image.size();
    if (whole_file && fwimage::HeaderChecksumOk(image, *header)) {
      lone = fwimage::ReadLoneFile(image, fwimage::Limits{}, tree);
    } else {
      try {
        tree = fwimage::ReadImage(image, fwimage::Limits{});
        fwimage::MarkMismatches(tree);
      } catch (const FormatError& e) {
        if (!whole_file) {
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
  if (options.json) {
    JsonOut j(out);
    if (lone) {
      j.Raw("{\"file\":");
      JsonFile(j, *lone, nullptr, VolumeForms{});
      j.Raw(",\"bad_checksums\":").Uint(static_cast<uint64_t>(tree.bad_checksums));
      j.Raw(",\"damage\":").Uint(static_cast<uint64_t>(tree.damage));
      j.Raw(",\"not_read\":").Uint(static_cast<uint64_t>(tree.unread)).Char('}');
      j.EndLine();
    } else {
      JsonTree(j, tree);
    }
  } else if (lone) {
    FileLine(*lone, "", out);
    out << "\n";
    Faults(lone->faults, "  ", out);
    ListSections(lone->sections, *lone, "  ", true, 0, VolumeForms{}, out);
  } else {
    VolumeForms forms = FormsOf(tree);
    size_t p = 0;
    for (const fwimage::VolumeNode& volume : tree.volumes) {
      for (; p < tree.padding.size() && tree.padding[p].offset < volume.offset; ++p) {
        ListPadding(tree.padding[p], out);
      }
      ListVolume(volume, 0, forms, out);
    }
    for (; p < tree.padding.size(); ++p) {
      ListPadding(tree.padding[p], out);
    }
  }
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
    volume = VolumeOption(options.volume);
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
  if (options.json) {
    JsonOut j(report);
    j.Raw("{\"volume\":").String(volume.Text());
    if (!placed.empty() && placed.front().raised_alignment != 0) {
      j.Raw(",\"raised_alignment\":").Uint(placed.front().raised_alignment);
    }
    j.Raw(",\"output\":");
    j.String(options.output == "-" ? "standard output" : options.output).Raw(",\"files\":[");
    for (size_t i = 0; i < placed.size(); ++i) {
      const fwimage::Placement& p = placed[i];
      j.Raw(i ? ",{\"name\":" : "{\"name\":").String(p.name.Text());
      j.Raw(",\"offset\":").Uint(p.offset);
      OffsetHex(j, p.offset);
      if (p.apriori_position != 0) {
        j.Raw(",\"apriori\":{\"file\":").String(p.apriori_kind).Raw(",\"position\":");
        j.Uint(p.apriori_position).Raw(",\"count\":").Uint(p.apriori_count).Char('}');
      }
      j.Char('}');
    }
    j.Raw("]}");
    j.EndLine();
    return kExitOk;
  }
  if (!placed.empty() && placed.front().raised_alignment != 0) {
    report << "raised the alignment of volume " << volume.Text() << " to "
           << fwimage::HexText(placed.front().raised_alignment) << "\n";
  }
  for (const fwimage::Placement& p : placed) {
    report << "inserted file " << p.name.Text() << " into volume " << volume.Text() << " at "
           << Hex(p.offset, 8);
    if (p.apriori_position != 0) {
      report << ", named in the " << p.apriori_kind << " apriori file (" << p.apriori_position
             << " of " << p.apriori_count << ")\n";
    } else {
      report << ", not named in an apriori file\n";
    }
  }
  return kExitOk;
}

int RunImageFfs(const ImageFfsOptions& options, std::ostream& out, std::ostream& err,
                std::istream& in) {
  try {
    CheckOutput(options.output, out);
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
