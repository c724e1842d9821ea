// SPDX-License-Identifier: Apache-2.0
#include "fwimage/insert.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "fwimage/apriori.h"
#include "fwimage/executable_check.h"
#include "fwimage/ffs_file.h"
#include "fwimage/image_checks.h"
#include "fwimage/image_reader.h"
#include "fwimage/lzma_codec.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"
#include "fwimage/section_walk.h"
#include "fwimage/volume_edit.h"

namespace fwimage {

namespace {

// Every volume's place and length, depth first, to compare before and after.
void VolumeShape(const std::vector<VolumeNode>& volumes, std::vector<uint64_t>& shape) {
  // Appends each volume's offset and header length, then recurses into the volumes its files hold,
  // so a nested volume's pair follows its container's. Two trees give equal vectors only when they
  // have as many volumes, in the same order, each at the same place with the same length.
  for (const VolumeNode& volume : volumes) {
    shape.push_back(volume.offset);
    shape.push_back(volume.header.length);
    for (const FileNode& file : volume.files) {
      VolumeShape(file.volumes, shape);
    }
  }
}

// The index in `places` of the volume `ref` names; throws when there is none or more than one.
size_t Resolve(const std::vector<PlacedVolume>& places, const VolumeRef& ref) {
  // Collects every match rather than stopping at the first. A name never matches an unnamed
  // volume, an offset matches only top-level volumes (parent < 0), and an index is 1-based, so
  // index 0 matches nothing and any index matches at most one volume.
  std::vector<size_t> found;
  size_t unnamed = 0;
  for (size_t i = 0; i < places.size(); ++i) {
    const VolumeHeader& h = places[i].volume->header;
    unnamed += h.name ? 0 : 1;
    bool match = ref.by == VolumeRef::By::kName ? h.name == ref.name
                 : ref.by == VolumeRef::By::kOffset
                     ? places[i].parent < 0 && places[i].volume->offset == ref.number
                     : i + 1 == ref.number;
    if (match) {
      found.push_back(i);
    }
  }
  // The message speaks of names and asks for an index, whose 1-based numbers are listed, e.g.
  // "index:2, index:5".
  if (found.size() > 1) {
    std::string indices;
    for (size_t i : found) {
      indices += (indices.empty() ? "index:" : ", index:") + std::to_string(i + 1);
    }
    throw FormatError(std::to_string(found.size()) + " volumes are named " + ref.name.Text() +
                      "; give one by its index (" + indices + ")");
  }
  if (!found.empty()) {
    return found.front();
  }
  // Counts the unnamed volumes to point a failed name lookup toward offset or index. Only the name
  // case below uses the hint.
  std::string hint = unnamed == 0 ? ""
                                  : "; " + std::to_string(unnamed) + " unnamed volume" +
                                        (unnamed == 1 ? " is" : "s are") +
                                        " reached by offset or index (image list shows them)";
  switch (ref.by) {
    case VolumeRef::By::kName:
      throw FormatError("no volume named " + ref.name.Text() + " in the image" + hint);
    case VolumeRef::By::kOffset:
      throw FormatError("no volume starts at " + HexText(ref.number) +
                        " of the image (a volume inside a file is reached by name or index)");
    case VolumeRef::By::kIndex:
      break;
  }
  // An index falls out of the switch to here; e.g. index:5 in a three-volume image gives "no
  // volume index:5: the image has 3 volumes".
  throw FormatError("no volume index:" + std::to_string(ref.number) + ": the image has " +
                    std::to_string(places.size()) + " volume" + (places.size() == 1 ? "" : "s"));
}

// The volume as messages name it: by name, or as the unnamed volume at its place.
std::string Label(const std::vector<PlacedVolume>& places, size_t index) {
  // Unnamed volumes are told apart by their 1-based index and their offset in their container.
  const VolumeNode& volume = *places[index].volume;
  if (volume.header.name) {
    return VolumeName(volume.header);
  }
  return "the unnamed volume index:" + std::to_string(index + 1) + " (at " +
         HexText(volume.offset) + " of the " + volume.container + ")";
}

// Rewrites a volume header's attributes and its checksum (the header's 16-bit words sum to 0).
void SetAttributes(MutableBytes volume, const VolumeHeader& header, uint32_t attributes) {
  // Writes the 32-bit attributes little-endian.
  for (int i = 0; i < 4; ++i) {
    volume[fv::kAttributes + i] = static_cast<uint8_t>(attributes >> (8 * i));
  }
  // The checksum field is zeroed before summing, so its old value does not count.
  volume[fv::kChecksum] = 0;
  volume[fv::kChecksum + 1] = 0;
  uint16_t sum = 0;
  // Sums 16-bit words over header_length; an odd last byte is left out. Negating makes the total
  // wrap to 0, e.g. words summing to 0x1234 give a checksum of 0xEDCC.
  for (uint64_t i = 0; i + 1 < header.header_length; i += 2) {
    sum = static_cast<uint16_t>(sum + Le16(volume, i));
  }
  sum = static_cast<uint16_t>(-sum);
  volume[fv::kChecksum] = static_cast<uint8_t>(sum);
  volume[fv::kChecksum + 1] = static_cast<uint8_t>(sum >> 8);
}

// State shared by the recursive walk through volumes, files and sections. `seen` must advance once
// for every volume met, in the depth-first order VolumesInOrder uses, so that `seen == target`
// picks the requested volume.
struct Editor {
  const InsertRequest& request;
  std::vector<std::pair<AprioriKind, std::vector<Guid>>> apriori;  // apriori file, names to add
  SectionWalker walker;
  size_t target = 0;             // the volume's position, depth first, as VolumesInOrder counts
  uint64_t raise_alignment = 0;  // the volume's new alignment; 0: keep its own
  // Volumes met so far, across every top-level volume InsertFiles passes in.
  size_t seen = 0;

  // True when the target volume was found and changed inside `data`, which is edited in place.
  bool Volume(MutableBytes data, int depth);
  // The section stream rebuilt when the target lies somewhere inside it; nullopt when it does not.
  std::optional<Bytes> Sections(ByteView stream, int depth);
};

// The editor's handlers: into FV-image sections, LZMA sections (decoded, changed, encoded
// again) and GUID-defined sections that need no processing; the first that holds the volume
// is rebuilt around it in `result`, and the walk stops.
struct EditVisit final : SectionVisitor {
  Editor& editor;
  ByteView stream;
  std::optional<Bytes> result;

  EditVisit(Editor& e, ByteView s) : editor(e), stream(s) {}

  // Damage stops the walk instead of being recorded; InsertFiles refuses a damaged image before
  // any editing.
  Damage StreamDamage() override { return Damage::Stop(); }
  Damage Begin(const SectionEntry&) override { return Damage::Stop(); }
  // The body is copied so the editor can change it; the volume keeps its length, so the changed
  // body goes back over the same bytes of a copy of the stream, and the section's size is
  // unchanged.
  bool Volume(const SectionEntry& s, ByteView old_body, int depth) override {
    Bytes body(old_body.begin(), old_body.end());
    if (!editor.Volume(body, depth + 1)) {
      return false;
    }
    result = Bytes(stream.begin(), stream.end());
    std::copy(body.begin(), body.end(), result->begin() + (s.offset + s.header_size));
    return true;
  }
  // Only LZMA sections and GUID-defined sections that need no processing are entered. A volume
  // behind any other GUID-defined section cannot be reached and is never counted.
  bool Enters(const SectionEntry&, const GuidedSection* g) override {
    return g != nullptr && (g->guid == KnownGuid(kLzmaGuid) ||
                            (g->attributes & section::kGuidedProcessingRequired) == 0);
  }
  // A section whose data is not decoded holds its stream as is, so the edited stream must keep its
  // length and is copied over the data at data_offset.
  bool Inside(const SectionEntry& s, Opened& opened, int depth) override {
    std::optional<Bytes> inner = editor.Sections(opened.stream, depth + 1);
    if (!inner) {
      return false;
    }
    const GuidedSection& g = *opened.guided;
    if (!opened.decoded) {
      if (inner->size() != opened.stream.size()) {
        throw FormatError("the volume lies in a GUID-defined section " + g.guid.Text() +
                          ", which this tool cannot resize");
      }
      result = Bytes(stream.begin(), stream.end());
      std::copy(inner->begin(), inner->end(), result->begin() + (s.offset + g.data_offset));
      return true;
    }
    // For LZMA the changed stream is encoded again and decoded at once; a mismatch throws before
    // anything is written.
    ByteView whole = s.Whole(stream);
    ByteView data = whole.subspan(g.data_offset);
    Bytes compressed = LzmaCompress(*inner, data);
    if (LzmaDecompress(compressed, inner->size()) != *inner) {
      throw FormatError("LZMA encoder: the encoded section does not decode to its data");
    }
    // The bytes between the fixed GUID-defined header and data_offset are kept as they were; when
    // data_offset is exactly header_size plus the tail, there are none.
    ByteView extra = whole.subspan(s.header_size + section::kGuidedHeaderTail,
                                   g.data_offset - s.header_size - section::kGuidedHeaderTail);
    Bytes new_section = BuildGuidedSection(g.guid, g.attributes, extra, compressed);
    // A section whose size changes would shift the sections after it, so only the last one may
    // grow or shrink. The file around it is then resized by Editor::Volume.
    if (new_section.size() != s.size && !IsLast(s)) {
      throw FormatError("the LZMA section at " + HexText(s.offset) +
                        " changes size and other sections follow it");
    }
    result = Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(s.offset));
    result->insert(result->end(), new_section.begin(), new_section.end());
    result->insert(result->end(), stream.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size),
                   stream.end());
    return true;
  }
  // Reads the stream's sections again and tests whether the last one starts where `s` does.
  bool IsLast(const SectionEntry& s) const {
    std::vector<SectionEntry> all = ReadSections(stream, Damage::Stop());
    return !all.empty() && all.back().offset == s.offset;
  }
};

// Throwing reads: the image was already checked, so these headers are expected to parse.
bool Editor::Volume(MutableBytes data, int depth) {
  VolumeHeader header = *ReadVolumeHeader(data, Damage::Stop());
  // A non-FFS volume still counts toward the index, but its contents are not searched.
  if (!header.ffs) {
    ++seen;
    return false;
  }
  // Only the volume's own length is edited, even when `data` runs on past it.
  MutableBytes volume = data.first(header.length);
  VolumeFiles layout = ReadVolumeFiles(volume, header, Damage::Stop());
  // The post-increment counts this volume before the volumes inside its files, which matches index
  // order. A nested volume is counted when the section walk reaches it.
  if (seen++ == target) {
    // The alignment is raised first. After each apriori append the layout is read again, because
    // appending changes the volume's files.
    if (raise_alignment != 0) {
      SetAttributes(volume, header, WithVolumeAlignment(header.attributes, raise_alignment));
    }
    for (const auto& [kind, names] : apriori) {
      AppendToApriori(volume, header, layout, names, AprioriFileName(kind));
      layout = ReadVolumeFiles(volume, header, Damage::Stop());
    }
    AppendFiles(volume, header, layout, request.files);
    return true;
  }
  // Otherwise searches each live file that holds sections. The first whose stream comes back
  // changed is rebuilt, and the search ends there.
  for (size_t i = 0; i < layout.files.size(); ++i) {
    const FileEntry& entry = layout.files[i];
    if (entry.deleted || !HoldsSections(entry.header.type)) {
      continue;
    }
    ByteView file = FileBytes(volume, entry);
    std::optional<Bytes> data_after = Sections(file.subspan(entry.header.header_size), depth);
    if (!data_after) {
      continue;
    }
    // The file is rebuilt with its name, type, attributes and the volume's FFS3 form. The old
    // state byte is copied in, so the new file keeps its state.
    Bytes new_file = BuildFile(entry.header.name, entry.header.type, entry.header.attributes,
                               *data_after, header.ffs3);
    new_file[ffs::kState] = entry.header.state;
    // A file of unchanged size is overwritten in place; otherwise ResizeFile makes room for it
    // within the volume.
    if (new_file.size() == entry.header.size) {
      std::copy(new_file.begin(), new_file.end(), volume.begin() + entry.offset);
    } else {
      ResizeFile(volume, header, layout, i, new_file, "file " + entry.header.name.Text());
    }
    return true;
  }
  return false;
}

// The handlers fill `result` only when they rebuild the stream, so an untouched stream yields
// nullopt.
std::optional<Bytes> Editor::Sections(ByteView stream, int depth) {
  EditVisit visit(*this, stream);
  walker.Walk(stream, depth, visit);
  return visit.result;
}

// For --apriori: which apriori file of the volume names each file. A volume's PEI apriori file
// takes PEIMs, its DXE apriori file drivers; a file of a type the volume's apriori file does
// not dispatch is refused.
std::vector<std::pair<AprioriKind, std::vector<Guid>>> AprioriLists(const VolumeNode& volume,
                                                                    const InsertRequest& request) {
  // Empty without --apriori. Kinds are gathered in the order their apriori files appear, and each
  // new file goes to the first kind that dispatches its type.
  std::vector<std::pair<AprioriKind, std::vector<Guid>>> lists;
  if (!request.apriori) {
    return lists;
  }
  std::vector<AprioriKind> kinds;
  for (const FileNode& file : volume.files) {
    if (file.apriori_kind != AprioriKind::kNone &&
        std::find(kinds.begin(), kinds.end(), file.apriori_kind) == kinds.end()) {
      kinds.push_back(file.apriori_kind);
    }
  }
  if (kinds.empty()) {
    throw FormatError(VolumeName(volume.header) + " has no apriori file");
  }
  for (const Bytes& bytes : request.files) {
    FileHeader h = ReadFileHeader(bytes);
    auto kind = std::find_if(kinds.begin(), kinds.end(),
                             [&](AprioriKind k) { return AprioriDispatches(k, h.type); });
    // The message names only the first kind found, even when the volume has both.
    if (kind == kinds.end()) {
      throw FormatError("file " + h.name.Text() + " is of type " + FileTypeName(h.type) +
                        ", which the " + AprioriKindName(kinds.front()) + " apriori file of " +
                        VolumeName(volume.header) + " does not dispatch (it runs " +
                        (kinds.front() == AprioriKind::kPei ? "PEIMs" : "drivers") + ")");
    }
    // Names are grouped per apriori file and kept in request order, which becomes the order they
    // are appended.
    auto found =
        std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first == *kind; });
    if (found == lists.end()) {
      lists.push_back({*kind, {}});
      found = lists.end() - 1;
    }
    found->second.push_back(h.name);
  }
  return lists;
}

}  // namespace

// Gives the form a user would type: hex for an offset, "index:N" for an index, the GUID text for a
// name.
std::string VolumeRef::Text() const {
  switch (by) {
    case By::kOffset:
      return HexText(number);
    case By::kIndex:
      return "index:" + std::to_string(number);
    case By::kName:
      break;
  }
  return name.Text();
}

// Checks run in order, and the first failure throws, prefixed with `what`. A header that cannot be
// read is reported as "not an FFS file".
void CheckFfsFile(ByteView file, const std::string& what) {
  FileHeader h;
  try {
    h = ReadFileHeader(file);
  } catch (const FormatError& e) {
    throw FormatError(what + ": not an FFS file: " + e.what());
  }
  // The size must equal the file's length exactly, so no padding or truncation is accepted.
  if (h.size != file.size()) {
    throw FormatError(what + ": its header gives size " + HexText(h.size) + " but it holds " +
                      HexText(file.size()) + " bytes");
  }
  if (!HeaderChecksumOk(file, h)) {
    throw FormatError(what + ": header checksum is wrong");
  }
  if (!DataChecksumOk(file, h)) {
    throw FormatError(what + ": data checksum is wrong");
  }
  if (h.type == ffs::kTypePad) {
    throw FormatError(what + ": is a pad file");
  }
  if (h.name.AllBytes(0xFF)) {
    throw FormatError(what + ": its name " + h.name.Text() + " is the pad files' name");
  }
  if (h.name.AllBytes(0x00)) {
    throw FormatError(what + ": its name " + h.name.Text() + " is all zero, as erased bytes read");
  }
  // PEIMs and combined PEIM/drivers are checked as PEIMs. The stream runs from the header's end to
  // the file's size.
  if (HoldsSections(h.type)) {
    bool peim = h.type == ffs::kTypePeim || h.type == ffs::kTypeCombinedPeimDriver;
    try {
      CheckExecutableSections(file.subspan(h.header_size, h.size - h.header_size), peim);
    } catch (const FormatError& e) {
      throw FormatError(what + ": " + e.what());
    }
  }
}

Bytes InsertFiles(ByteView image, const InsertRequest& request, const Limits& limits,
                  std::vector<Placement>* placed) {
  // Every file is checked, and names must be unique within the request, before the image is read.
  if (request.files.empty()) {
    throw FormatError("no file to insert");
  }
  std::vector<Guid> names;
  for (size_t i = 0; i < request.files.size(); ++i) {
    CheckFfsFile(request.files[i], "file " + std::to_string(i + 1));
    Guid name = ReadFileHeader(request.files[i]).name;
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      throw FormatError("file " + name.Text() + " is given twice");
    }
    names.push_back(name);
  }
  // Refuses an already damaged image. A section left unread for its codec does not block
  // insertion.
  ImageTree before = ReadImage(image, limits);
  if (auto bad = FirstDamage(before)) {
    throw FormatError(*bad);
  }
  std::vector<PlacedVolume> places = VolumesInOrder(before.volumes);
  size_t index = Resolve(places, request.volume);
  const VolumeNode* target = places[index].volume;
  if (!target->header.ffs) {
    throw FormatError(Label(places, index) + " holds file system " +
                      target->header.file_system.Text() + ", not FFS files");
  }
  // A deleted file with the same name does not block insertion.
  for (const FileNode& file : target->files) {
    if (!file.entry.deleted &&
        std::find(names.begin(), names.end(), file.entry.header.name) != names.end()) {
      throw FormatError("file " + file.entry.header.name.Text() + " is already in " +
                        Label(places, index));
    }
  }
  // The largest data alignment any new file asks for.
  uint64_t alignment = 0;
  for (const Bytes& file : request.files) {
    FileHeader h = ReadFileHeader(file);
    alignment = std::max(alignment, DataAlignment(h.attributes));
    if (request.any_machine || !HoldsSections(h.type)) {
      continue;
    }
    // With no core found, there is nothing to compare, and the check passes. EBC images run on any
    // core and are accepted.
    std::optional<CoreMachine> core = PhaseCore(before.volumes, *target, h.type);
    for (uint16_t machine : CheckExecutableSections(
             ByteView(file).subspan(h.header_size, h.size - h.header_size), false)) {
      if (core && machine != core->machine && machine != pe::kMachineEbc) {
        throw FormatError("file " + h.name.Text() + ": machine " + MachineName(machine) +
                          " differs from " + MachineName(core->machine) + " of " + core->what +
                          "; --any-machine inserts it anyway");
      }
    }
  }

  Bytes result(image.begin(), image.end());
  // AprioriLists runs here and can throw before any byte changes. The walker takes the limits.
  // `target` is the resolved index, `raise_alignment` and `seen` start at 0.
  Editor editor{request, AprioriLists(*target, request), {limits}, index};
  uint64_t promised = VolumeAlignment(target->header);
  if (alignment > promised) {
    // Raising the attributes is allowed only when the volume's place in the image already honours
    // the new alignment.
    uint64_t placed_at = PlacedAlignment(places, index, image.size());
    if (placed_at < alignment) {
      throw FormatError("a file asks for alignment " + HexText(alignment) + ", more than " +
                        Label(places, index) + " promises (" + HexText(promised) +
                        "), and where it lies it can promise only " + HexText(placed_at));
    }
    editor.raise_alignment = alignment;
  }
  bool done = false;
  // Volume offsets come from the original image. This is valid because an edit keeps each volume's
  // length. `seen` carries over from one top-level volume to the next.
  for (uint64_t at : FindVolumes(image)) {
    if (editor.Volume(MutableBytes(result).subspan(at), 0)) {
      done = true;
      break;
    }
  }
  if (!done) {
    throw FormatError(Label(places, index) + " could not be changed");
  }

  // Read the result back: every checksum holds, every volume is where it was, and the files are
  // in the volume asked for.
  ImageTree after = ReadImage(result, limits);
  if (auto bad = FirstDamage(after)) {
    throw FormatError("the written image would be damaged: " + *bad);
  }
  // Equal shapes also mean the index still names the same volume in `after`.
  std::vector<uint64_t> shape_before, shape_after;
  VolumeShape(before.volumes, shape_before);
  VolumeShape(after.volumes, shape_after);
  if (shape_before != shape_after) {
    throw FormatError("the written image would move or resize a volume");
  }
  const VolumeNode* volume = VolumesInOrder(after.volumes)[index].volume;
  for (const Guid& name : names) {
    Placement p;
    p.name = name;
    p.raised_alignment = editor.raise_alignment;
    auto file = std::find_if(volume->files.begin(), volume->files.end(), [&](const FileNode& f) {
      return !f.entry.deleted && f.entry.header.name == name;
    });
    if (file == volume->files.end()) {
      throw FormatError("the written image would not hold file " + name.Text() + " in " +
                        Label(places, index));
    }
    p.offset = file->entry.offset;
    // Both apriori lists are searched; a name in both ends with the DXE entry. Position is
    // 1-based, e.g. third of five gives position 3, count 5.
    for (const auto& [kind, list] : {std::pair{AprioriKind::kPei, &volume->apriori},
                                     std::pair{AprioriKind::kDxe, &volume->dxe_apriori}}) {
      auto listed = std::find(list->begin(), list->end(), name);
      if (listed != list->end()) {
        p.apriori_kind = kind;
        p.apriori_position = static_cast<size_t>(listed - list->begin()) + 1;
        p.apriori_count = list->size();
      }
    }
    // All checks run even when no `placed` is given.
    if (placed != nullptr) {
      placed->push_back(p);
    }
  }
  return result;
}

}  // namespace fwimage
