// SPDX-License-Identifier: Apache-2.0
#include "tools/report/image_report.h"

#include <algorithm>

#include "fwimage/image_checks.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/json_out.h"

namespace earlyio {

using fwimage::Guid;

namespace {

// The checksums the file's state says were written, then the state unless it is "valid".
std::string Checksums(const fwimage::FileEntry& e) {
  std::string text;
  // When the data checksum was written, both verdicts are reported together; when only the header
  // checksum was written, just that one is. If neither was written, the text stays empty. For
  // example, a bad header with good data gives "BAD header checksum".
  if (fwimage::DataChecksumWritten(e.state_bits)) {
    text = !e.HeaderBad() && !e.DataBad() ? "checksums ok"
           : e.HeaderBad() && e.DataBad() ? "BAD header and data checksums"
           : e.HeaderBad()                ? "BAD header checksum"
                                          : "BAD data checksum";
  } else if (fwimage::HeaderChecksumWritten(e.state_bits)) {
    text = e.HeaderBad() ? "BAD header checksum" : "header checksum ok";
  }
  // The state name is added with a two-space gap only if checksum text came first, so a file with
  // no checksum written and a non-valid state shows only the state name.
  if (e.State() != fwimage::FileState::kDataValid) {
    text += (text.empty() ? "" : "  ") + std::string(fwimage::StateName(e.State()));
  }
  return text;
}

// Writes one indented "FAULT:" line per entry; an empty list writes nothing.
void Faults(const std::vector<std::string>& faults, const std::string& indent, std::ostream& out) {
  for (const std::string& fault : faults) {
    out << indent << "FAULT: " << fault << "\n";
  }
}

// Recursive: a section counts as marked if it, or any section nested anywhere below it, has a
// fault or unread text. This keeps the parents on the path down to a marked section in the
// filtered listing.
bool HasMarks(const fwimage::SectionNode& s) {
  return !s.faults.empty() || !s.unread.empty() ||
         std::any_of(s.sections.begin(), s.sections.end(), HasMarks);
}

// Declared ahead because ListSections and ListVolume call each other: a section can hold a volume,
// and a volume's files hold sections.
void ListVolume(const fwimage::VolumeNode& volume, int depth, const VolumeForms& forms,
                std::ostream& out);

// Sections: every one (`all`), or only those with a fault or left unread, and those around
// them.
void ListSections(const std::vector<fwimage::SectionNode>& sections, const fwimage::FileNode& file,
                  const std::string& indent, bool all, int depth, const VolumeForms& forms,
                  std::ostream& out) {
  for (const fwimage::SectionNode& s : sections) {
    // Skipping an unmarked section drops its whole subtree, which is sound because HasMarks has
    // already searched every descendant.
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
    // Nested sections keep the same `all` and `depth` and only gain two spaces of indent.
    ListSections(s.sections, file, indent + "  ", all, depth, forms, out);
    // A negative `volume` means the section holds none; otherwise it indexes `file.volumes`. In
    // the filtered mode ListVolume lists the file's volumes after its sections instead, so each
    // volume is printed once in either mode.
    if (all && s.volume >= 0) {
      // Depth counts two-space steps, so depth + 2 indents the volume four spaces past the
      // enclosing volume.
      ListVolume(file.volumes[static_cast<size_t>(s.volume)], depth + 2, forms, out);
    }
  }
}

// Deleted entries never get a mark. The PEI list is searched before the DXE list, and the first
// match wins. Its position counts from 1: a file that is third in `dxe_apriori` and absent from
// `apriori` gets "  DXE apriori 3".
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

// Writes no newline. Callers end the line themselves: ListVolume first appends the apriori mark,
// while the lone-file listing ends it directly.
void FileLine(const fwimage::FileNode& file, const std::string& indent, std::ostream& out) {
  const fwimage::FileEntry& e = file.entry;
  out << indent << "file " << e.header.name.Text() << "  at " << Hex(e.offset, 8) << "  "
      << fwimage::FileTypeName(e.header.type);
  // This marks the file that is itself an apriori file. AprioriMark, by contrast, marks files
  // named inside one.
  if (file.apriori_kind != fwimage::AprioriKind::kNone) {
    out << " (" << fwimage::AprioriKindName(file.apriori_kind) << " apriori file)";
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

// Prints nothing for an empty list. Otherwise each GUID gets its 1-based dispatch position and,
// when a non-deleted file of that name exists in this volume, that file's UI name.
void AprioriOrder(const fwimage::VolumeNode& volume, const std::string& kind,
                  const std::vector<Guid>& list, const std::string& indent, std::ostream& out) {
  if (list.empty()) {
    return;
  }
  out << indent << "  " << kind << " apriori file, dispatched first in this order:\n";
  for (size_t i = 0; i < list.size(); ++i) {
    out << indent << "    " << i + 1 << "  " << list[i].Text();
    // Deleted files are passed over, so a GUID whose only file is deleted is reported as absent.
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
  // An empty name means the state has no known name, so the raw byte is shown in hex instead.
  return name.empty() ? "state " + Hex(state, 2) : name;
}

// Spans the walk could not read, offsets from `base`.
void NotRead(const std::vector<fwimage::Span>& spans, uint64_t base, const std::string& indent,
             std::ostream& out) {
  // `base` is the store's offset for variable-store spans and 0 for volume-layout spans, so both
  // print as offsets from the volume's start.
  for (const fwimage::Span& span : spans) {
    out << indent << "not read  at " << Hex(base + span.offset, 8) << "  size " << Hex(span.size, 8)
        << "\n";
  }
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
    // Variable offsets are relative to the store, so the store's offset is added to place them in
    // the volume.
    out << indent << "  variable \"" << v.name << "\"  " << v.vendor.Text() << "  at "
        << Hex(store.offset + v.offset, 8) << "  attributes " << Hex(v.attributes, 8) << " "
        << fwimage::VariableAttributeNames(v.attributes) << "  data " << Hex(v.data_size, 8) << "  "
        << VariableState(v.state) << "\n";
    Faults(v.faults, indent + "    ", out);
  }
  // Spans of the store that could not be read follow the variables, at the variables' indent.
  NotRead(store.unread, store.offset, indent + "  ", out);
  // The fault-tolerant write block is optional and is printed at the store's own indent, not
  // nested under it.
  if (const auto& ftw = store.ftw) {
    out << indent << "fault-tolerant write block at " << Hex(ftw->offset, 8) << "  "
        << fwimage::KnownGuid(fwimage::kFtwWorkingBlockGuid).Text() << "  CRC32 "
        << Hex(ftw->crc, 8) << (ftw->crc_ok ? " ok" : " BAD") << "  "
        << (ftw->valid ? "valid" : "not valid") << "  queue " << Hex(ftw->queue_size, 8)
        << "  write: " << ftw->write << "\n";
  }
}

void ListVolume(const fwimage::VolumeNode& volume, int depth, const VolumeForms& forms,
                std::ostream& out) {
  // Two spaces per depth step: top-level volumes start at column 0.
  std::string indent(2 * depth, ' ');
  const fwimage::VolumeHeader& h = volume.header;
  // The forms are keyed by node address, so this lookup only finds nodes that are the very objects
  // the forms were built from.
  auto form = forms.form.find(&volume);
  out << indent << "volume " << (h.name ? h.name->Text() : std::string("(unnamed)"));
  if (form != forms.form.end()) {
    out << " (" << form->second << ")";
  }
  out << "  at " << Hex(volume.offset, 8) << " of the " << volume.container << "  size "
      << Hex(h.length, 8);
  // A volume that is not FFS has no files to list: only its header, its faults and, if one was
  // read, its variable store.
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
  // Unread spans are merged into the file listing by offset. This assumes both the spans and the
  // files are in ascending offset order.
  const std::vector<fwimage::Span>& unread = volume.layout.unread;
  auto span = unread.begin();
  for (const fwimage::FileNode& file : volume.files) {
    // Prints every span that starts before this file. For example, with files at 0x48 and 0x800
    // and spans at 0x100 and 0x900, the order is file 0x48, span 0x100, file 0x800, and then span
    // 0x900 after the loop.
    for (; span != unread.end() && span->offset < file.entry.offset; ++span) {
      NotRead({*span}, 0, indent + "  ", out);
    }
    FileLine(file, indent + "  ", out);
    out << AprioriMark(volume, file.entry) << "\n";
    Faults(file.faults, indent + "    ", out);
    // Sections are filtered here, showing only faulty or unread ones and their parents; the file's
    // nested volumes follow in full.
    ListSections(file.sections, file, indent + "    ", false, depth, forms, out);
    for (const fwimage::VolumeNode& inner : file.volumes) {
      ListVolume(inner, depth + 2, forms, out);
    }
  }
  // Whatever spans lie past the last file, or all of them when there are no files.
  NotRead({span, unread.end()}, 0, indent + "  ", out);
  // The dispatch orders come after all files, so they are printed once per volume.
  AprioriOrder(volume, "PEI", volume.apriori, indent, out);
  AprioriOrder(volume, "DXE", volume.dxe_apriori, indent, out);
}

// Padding exists only at the image's top level, so its indent is fixed.
void ListPadding(const fwimage::Padding& p, std::ostream& out) {
  out << "padding  at " << Hex(p.offset, 8) << " of the image  size " << Hex(p.size, 8) << "  "
      << (p.empty ? "empty" : "non-empty") << "\n";
  Faults(p.faults, "  ", out);
}

// JSON: the same tree, one object.
// "offset_hex" after each "offset", as the listing writes offsets.
void OffsetHex(JsonOut& j, uint64_t offset) {
  // Begins with a comma, so it must come right after a value, normally the matching "offset"
  // number.
  j.Raw(",\"offset_hex\":").String(Hex(offset, 8));
}

// Writes no leading comma, so callers put one before it. An empty list gives "faults":[].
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

// Unlike the text listing, JSON always writes every section and every nested volume; there is no
// filtered form.
void JsonSections(JsonOut& j, const std::vector<fwimage::SectionNode>& sections,
                  const fwimage::FileNode& file, const VolumeForms& forms) {
  j.Char('[');
  for (size_t i = 0; i < sections.size(); ++i) {
    const fwimage::SectionNode& s = sections[i];
    // Every element after the first is preceded by a comma.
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
    // A nested volume is written inline, under the section that holds it.
    if (s.volume >= 0) {
      j.Raw(",\"volume\":");
      JsonVolume(j, file.volumes[static_cast<size_t>(s.volume)], forms);
    }
    j.Char('}');
  }
  j.Char(']');
}

// `volume` is nullptr for a lone file, which has no enclosing volume; then no "apriori" object is
// written.
void JsonFile(JsonOut& j, const fwimage::FileNode& file, const fwimage::VolumeNode* volume,
              const VolumeForms& forms) {
  const fwimage::FileEntry& e = file.entry;
  j.Raw("{\"name\":").String(e.header.name.Text()).Raw(",\"offset\":").Uint(e.offset);
  OffsetHex(j, e.offset);
  j.Raw(",\"type\":").Uint(e.header.type).Raw(",\"type_name\":");
  j.String(fwimage::FileTypeName(e.header.type)).Raw(",\"size\":").Uint(e.header.size);
  // A checksum the file's state says was never written is null.
  j.Raw(",\"header_checksum_ok\":");
  // The ternary is used only for its side effect. Writing null tells a checksum that was never
  // written apart from one that failed.
  fwimage::HeaderChecksumWritten(e.state_bits) ? j.Bool(e.header_ok) : j.Raw("null");
  j.Raw(",\"data_checksum_ok\":");
  fwimage::DataChecksumWritten(e.state_bits) ? j.Bool(e.data_ok) : j.Raw("null");
  j.Raw(",\"deleted\":").Bool(e.deleted).Raw(",\"state\":").String(fwimage::StateName(e.State()));
  j.Raw(",\"ui_name\":").String(file.ui_name).Raw(",\"version\":").String(file.version);
  if (file.apriori_kind != fwimage::AprioriKind::kNone) {
    j.Raw(",\"apriori_file\":").String(fwimage::AprioriKindName(file.apriori_kind));
  }
  if (volume != nullptr && !e.deleted) {
    for (const auto& [kind, list] :
         {std::pair{"PEI", &volume->apriori}, std::pair{"DXE", &volume->dxe_apriori}}) {
      auto listed = std::find(list->begin(), list->end(), e.header.name);
      if (listed != list->end()) {
        // The position counts from 1, matching the text listing's apriori mark.
        j.Raw(",\"apriori\":{\"file\":").String(kind).Raw(",\"position\":");
        j.Uint(static_cast<uint64_t>(listed - list->begin()) + 1).Char('}');
      }
    }
  }
  j.Raw(",\"lzma_sections\":").Uint(static_cast<uint64_t>(file.lzma_sections)).Char(',');
  JsonFaults(j, file.faults);
  j.Raw(",\"sections\":");
  JsonSections(j, file.sections, file, forms);
  j.Char('}');
}

// "unread_spans": the spans the walk could not read, offsets from `base`; only where there are any.
void JsonUnreadSpans(JsonOut& j, const std::vector<fwimage::Span>& spans, uint64_t base) {
  if (spans.empty()) {
    return;
  }
  j.Raw(",\"unread_spans\":[");
  for (size_t i = 0; i < spans.size(); ++i) {
    j.Raw(i ? ",{\"offset\":" : "{\"offset\":").Uint(base + spans[i].offset);
    OffsetHex(j, base + spans[i].offset);
    j.Raw(",\"size\":").Uint(spans[i].size).Char('}');
  }
  j.Char(']');
}

// Opens with a comma, so the caller must already have written a key of the volume object.
void JsonStore(JsonOut& j, const fwimage::VariableStore& store) {
  j.Raw(",\"variable_store\":{\"offset\":").Uint(store.offset);
  OffsetHex(j, store.offset);
  j.Raw(",\"signature\":").String(store.signature.Text());
  j.Raw(",\"authenticated\":").Bool(store.authenticated).Raw(",\"size\":").Uint(store.size);
  j.Raw(",\"format\":").Uint(store.format).Raw(",\"state\":").Uint(store.state);
  j.Raw(",\"free\":").Uint(store.FreeSpace()).Char(',');
  JsonFaults(j, store.faults);
  j.Raw(",\"variables\":[");
  for (size_t i = 0; i < store.variables.size(); ++i) {
    const fwimage::Variable& v = store.variables[i];
    // As in the text listing, variable offsets are made absolute within the volume by adding the
    // store's offset.
    j.Raw(i ? ",{\"offset\":" : "{\"offset\":").Uint(store.offset + v.offset);
    OffsetHex(j, store.offset + v.offset);
    j.Raw(",\"name\":").String(v.name).Raw(",\"vendor\":").String(v.vendor.Text());
    j.Raw(",\"attributes\":").Uint(v.attributes).Raw(",\"data_size\":").Uint(v.data_size);
    j.Raw(",\"size\":").Uint(v.size).Raw(",\"state\":").Uint(v.state);
    j.Raw(",\"state_name\":").String(fwimage::VariableStateName(v.state)).Char(',');
    JsonFaults(j, v.faults);
    j.Char('}');
  }
  j.Char(']');
  // The unread spans go inside the store object, after its variables.
  JsonUnreadSpans(j, store.unread, store.offset);
  if (const auto& ftw = store.ftw) {
    j.Raw(",\"fault_tolerant_write\":{\"offset\":").Uint(ftw->offset);
    OffsetHex(j, ftw->offset);
    j.Raw(",\"signature\":").String(fwimage::KnownGuid(fwimage::kFtwWorkingBlockGuid).Text());
    j.Raw(",\"crc32\":").Uint(ftw->crc).Raw(",\"crc32_ok\":").Bool(ftw->crc_ok);
    j.Raw(",\"valid\":").Bool(ftw->valid).Raw(",\"queue_size\":").Uint(ftw->queue_size);
    j.Raw(",\"write\":").String(ftw->write).Char('}');
  }
  j.Char('}');
}

void JsonVolume(JsonOut& j, const fwimage::VolumeNode& volume, const VolumeForms& forms) {
  const fwimage::VolumeHeader& h = volume.header;
  j.Raw("{\"name\":");
  // An unnamed volume gets null rather than a placeholder text.
  h.name ? j.String(h.name->Text()) : j.Raw("null");
  if (auto index = forms.index.find(&volume); index != forms.index.end()) {
    j.Raw(",\"index\":").Uint(index->second);
  }
  j.Raw(",\"offset\":").Uint(volume.offset);
  OffsetHex(j, volume.offset);
  j.Raw(",\"container\":").String(volume.container);
  j.Raw(",\"size\":").Uint(h.length).Raw(",\"file_system\":").String(h.file_system.Text());
  // A volume counts as read if it is FFS or a variable store was parsed from it.
  j.Raw(",\"read\":").Bool(h.ffs || volume.store);
  if (volume.store) {
    JsonStore(j, *volume.store);
  }
  // These keys exist only for FFS volumes; the free space and polarity come from the FFS header
  // and layout.
  if (h.ffs) {
    j.Raw(",\"ffs3\":").Bool(h.ffs3);
    j.Raw(",\"free\":").Uint(volume.layout.FreeSpace(h));
    j.Raw(",\"erase_polarity\":").Uint(h.ErasePolarity() ? 1 : 0);
    JsonUnreadSpans(j, volume.layout.unread, 0);
  }
  j.Char(',');
  JsonFaults(j, volume.faults);
  j.Raw(",\"files\":[");
  for (size_t i = 0; i < volume.files.size(); ++i) {
    j.Raw(i ? "," : "");
    JsonFile(j, volume.files[i], &volume, forms);
  }
  // Both apriori arrays are always present and are empty when a volume has none.
  j.Raw("],\"pei_apriori\":");
  JsonGuids(j, volume.apriori);
  j.Raw(",\"dxe_apriori\":");
  JsonGuids(j, volume.dxe_apriori);
  if (auto form = forms.form.find(&volume); form != forms.form.end()) {
    j.Raw(",\"volume_option\":").String(form->second);
  }
  j.Char('}');
}

// The image's volumes and padding are kept in separate arrays, not merged by offset, followed by
// the image-wide counts.
void JsonTree(JsonOut& j, const fwimage::ImageTree& tree, const VolumeForms& forms) {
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

}  // namespace

void PrintText(const ImageListReport& report, std::ostream& out) {
  // A lone file has no volume around it, so every section is listed in full (all = true), starting
  // at depth 0.
  if (report.lone != nullptr) {
    const fwimage::FileNode& lone = *report.lone;
    FileLine(lone, "", out);
    out << "\n";
    Faults(lone.faults, "  ", out);
    ListSections(lone.sections, lone, "  ", true, 0, report.forms, out);
    return;
  }
  const fwimage::ImageTree& tree = *report.tree;
  // `p` walks the padding in step with the volumes, so each piece of padding prints before the
  // first volume that lies above it. This assumes both are in ascending offset order.
  size_t p = 0;
  for (const fwimage::VolumeNode& volume : tree.volumes) {
    for (; p < tree.padding.size() && tree.padding[p].offset < volume.offset; ++p) {
      ListPadding(tree.padding[p], out);
    }
    ListVolume(volume, 0, report.forms, out);
  }
  // Padding past the last volume, or all of it when there are no volumes.
  for (; p < tree.padding.size(); ++p) {
    ListPadding(tree.padding[p], out);
  }
}

void PrintJson(const ImageListReport& report, std::ostream& out) {
  JsonOut j(out);
  // `tree` is dereferenced in both branches because the fault counts always come from it, so the
  // report needs a tree even for a lone file.
  const fwimage::ImageTree& tree = *report.tree;
  if (report.lone != nullptr) {
    j.Raw("{\"file\":");
    JsonFile(j, *report.lone, nullptr, report.forms);
    j.Raw(",\"bad_checksums\":").Uint(static_cast<uint64_t>(tree.bad_checksums));
    j.Raw(",\"damage\":").Uint(static_cast<uint64_t>(tree.damage));
    j.Raw(",\"not_read\":").Uint(static_cast<uint64_t>(tree.unread)).Char('}');
    j.EndLine();
  } else {
    JsonTree(j, tree, report.forms);
  }
}

void PrintJson(const InsertReport& report, std::ostream& out) {
  const std::vector<fwimage::Placement>& placed = *report.placed;
  JsonOut j(out);
  j.Raw("{\"volume\":").String(report.volume);
  // The raised alignment is read from the first placement only and reported once. An empty list or
  // a zero value leaves the key out.
  if (!placed.empty() && placed.front().raised_alignment != 0) {
    j.Raw(",\"raised_alignment\":").Uint(placed.front().raised_alignment);
  }
  j.Raw(",\"output\":").String(report.output).Raw(",\"files\":[");
  for (size_t i = 0; i < placed.size(); ++i) {
    const fwimage::Placement& p = placed[i];
    j.Raw(i ? ",{\"name\":" : "{\"name\":").String(p.name.Text());
    j.Raw(",\"offset\":").Uint(p.offset);
    OffsetHex(j, p.offset);
    // A position of 0 means the file is not named in an apriori file.
    if (p.apriori_position != 0) {
      j.Raw(",\"apriori\":{\"file\":")
          .String(fwimage::AprioriKindName(p.apriori_kind))
          .Raw(",\"position\":");
      j.Uint(p.apriori_position).Raw(",\"count\":").Uint(p.apriori_count).Char('}');
    }
    j.Char('}');
  }
  j.Raw("]}");
  j.EndLine();
}

void PrintText(const InsertReport& report, std::ostream& out) {
  const std::vector<fwimage::Placement>& placed = *report.placed;
  // Same rule as the JSON form: only the first placement's raised alignment is looked at, and zero
  // means the alignment was not raised.
  if (!placed.empty() && placed.front().raised_alignment != 0) {
    out << "raised the alignment of volume " << report.volume << " to "
        << fwimage::HexText(placed.front().raised_alignment) << "\n";
  }
  for (const fwimage::Placement& p : placed) {
    out << "inserted file " << p.name.Text() << " into volume " << report.volume << " at "
        << Hex(p.offset, 8);
    if (p.apriori_position != 0) {
      out << ", named in the " << fwimage::AprioriKindName(p.apriori_kind) << " apriori file ("
          << p.apriori_position << " of " << p.apriori_count << ")\n";
    } else {
      out << ", not named in an apriori file\n";
    }
  }
}

}  // namespace earlyio
