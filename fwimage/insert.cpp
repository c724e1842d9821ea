// SPDX-License-Identifier: Apache-2.0
#include "fwimage/insert.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "fwimage/apriori.h"
#include "fwimage/executable_check.h"
#include "fwimage/ffs_file.h"
#include "fwimage/image_reader.h"
#include "fwimage/lzma_codec.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"
#include "fwimage/volume_edit.h"

namespace fwimage {

namespace {

// Every volume's place and length, depth first, to compare before and after.
void VolumeShape(const std::vector<VolumeNode>& volumes, std::vector<uint64_t>& shape) {
  for (const VolumeNode& volume : volumes) {
    shape.push_back(volume.offset);
    shape.push_back(volume.header.length);
    for (const FileNode& file : volume.files) {
      VolumeShape(file.volumes, shape);
    }
  }
}

const VolumeNode* FindVolume(const std::vector<VolumeNode>& volumes, const Guid& name, int* count) {
  const VolumeNode* found = nullptr;
  for (const VolumeNode& volume : volumes) {
    if (volume.header.name == name) {
      ++*count;
      found = &volume;
    }
    for (const FileNode& file : volume.files) {
      if (const VolumeNode* inner = FindVolume(file.volumes, name, count)) {
        found = inner;
      }
    }
  }
  return found;
}

struct Editor {
  const InsertRequest& request;
  std::vector<std::pair<Guid, std::vector<Guid>>> apriori;  // apriori file, names to add
  Limits limits;
  uint64_t decoded = 0;

  bool Volume(MutableBytes data, int depth);
  std::optional<Bytes> Sections(ByteView stream, int depth);
};

bool Editor::Volume(MutableBytes data, int depth) {
  VolumeHeader header = ReadVolumeHeader(data);
  if (!header.ffs) {
    return false;
  }
  MutableBytes volume = data.first(header.length);
  VolumeFiles layout = ReadVolumeFiles(volume, header);
  if (header.name == request.volume) {
    for (const auto& [apriori_name, names] : apriori) {
      AppendToApriori(volume, header, layout, names, apriori_name);
      layout = ReadVolumeFiles(volume, header);
    }
    AppendFiles(volume, header, layout, request.files);
    return true;
  }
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
    Bytes new_file = BuildFile(entry.header.name, entry.header.type, entry.header.attributes,
                               *data_after, header.ffs3);
    new_file[ffs::kState] = entry.header.state;
    if (new_file.size() == entry.header.size) {
      std::copy(new_file.begin(), new_file.end(), volume.begin() + entry.offset);
    } else {
      ResizeFile(volume, header, layout, i, new_file, "file " + entry.header.name.Text());
    }
    return true;
  }
  return false;
}

std::optional<Bytes> Editor::Sections(ByteView stream, int depth) {
  if (depth > limits.max_depth) {
    throw FormatError("sections nest deeper than " + std::to_string(limits.max_depth) + " levels");
  }
  std::vector<SectionEntry> sections = ReadSections(stream);
  for (size_t i = 0; i < sections.size(); ++i) {
    const SectionEntry& s = sections[i];
    if (s.type == section::kTypeFirmwareVolumeImage) {
      ByteView old_body = s.Body(stream);
      Bytes body(old_body.begin(), old_body.end());
      if (!Volume(body, depth + 1)) {
        continue;
      }
      Bytes result(stream.begin(), stream.end());
      std::copy(body.begin(), body.end(), result.begin() + (s.offset + s.header_size));
      return result;
    }
    if (s.type != section::kTypeGuidDefined) {
      continue;
    }
    GuidedSection g = ReadGuidedSection(stream, s);
    ByteView whole = s.Whole(stream);
    ByteView data = whole.subspan(g.data_offset);
    std::optional<Bytes> inner;
    bool lzma = g.guid == KnownGuid(section::kLzmaGuid);
    if (lzma) {
      Bytes decoded_data = LzmaDecompress(data, limits.max_decoded - decoded);
      decoded += decoded_data.size();
      inner = Sections(decoded_data, depth + 1);
    } else if ((g.attributes & section::kGuidedProcessingRequired) == 0) {
      inner = Sections(data, depth + 1);
    }
    if (!inner) {
      continue;
    }
    if (!lzma) {
      if (inner->size() != data.size()) {
        throw FormatError("the volume lies in a GUID-defined section " + g.guid.Text() +
                          ", which this tool cannot resize");
      }
      Bytes result(stream.begin(), stream.end());
      std::copy(inner->begin(), inner->end(), result.begin() + (s.offset + g.data_offset));
      return result;
    }
    Bytes compressed = LzmaCompress(*inner, data);
    if (LzmaDecompress(compressed, inner->size()) != *inner) {
      throw FormatError("LZMA encoder: the encoded section does not decode to its data");
    }
    ByteView extra = whole.subspan(s.header_size + section::kGuidedHeaderTail,
                                   g.data_offset - s.header_size - section::kGuidedHeaderTail);
    Bytes new_section = BuildGuidedSection(g.guid, g.attributes, extra, compressed);
    if (new_section.size() != s.size && i + 1 != sections.size()) {
      throw FormatError("the LZMA section at " + HexText(s.offset) +
                        " changes size and other sections follow it");
    }
    Bytes result(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(s.offset));
    result.insert(result.end(), new_section.begin(), new_section.end());
    result.insert(result.end(), stream.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size),
                  stream.end());
    return result;
  }
  return std::nullopt;
}

// For --apriori: which apriori file of the volume names each file. A volume's PEI apriori file
// takes PEIMs, its DXE apriori file drivers; a file of a type the volume's apriori file does
// not dispatch is refused.
std::vector<std::pair<Guid, std::vector<Guid>>> AprioriLists(const VolumeNode& volume,
                                                             const InsertRequest& request) {
  std::vector<std::pair<Guid, std::vector<Guid>>> lists;
  if (!request.apriori) {
    return lists;
  }
  std::vector<std::string> kinds;
  for (const FileNode& file : volume.files) {
    if (!file.apriori_kind.empty() &&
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
                             [&](const std::string& k) { return AprioriDispatches(k, h.type); });
    if (kind == kinds.end()) {
      throw FormatError("file " + h.name.Text() + " is of type " + FileTypeName(h.type) +
                        ", which the " + kinds.front() + " apriori file of " +
                        VolumeName(volume.header) + " does not dispatch (it runs " +
                        (kinds.front() == "PEI" ? "PEIMs" : "drivers") + ")");
    }
    Guid list = KnownGuid(*kind == "PEI" ? kPeiAprioriGuid : kDxeAprioriGuid);
    auto found =
        std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first == list; });
    if (found == lists.end()) {
      lists.push_back({list, {}});
      found = lists.end() - 1;
    }
    found->second.push_back(h.name);
  }
  return lists;
}

}  // namespace

void CheckFfsFile(ByteView file, const std::string& what) {
  FileHeader h;
  try {
    h = ReadFileHeader(file);
  } catch (const FormatError& e) {
    throw FormatError(what + ": not an FFS file: " + e.what());
  }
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
  ImageTree before = ReadImage(image, limits);
  if (auto bad = FirstDamage(before)) {
    throw FormatError(*bad);
  }
  int count = 0;
  const VolumeNode* target = FindVolume(before.volumes, request.volume, &count);
  if (count == 0) {
    throw FormatError("no volume named " + request.volume.Text() + " in the image");
  }
  if (count > 1) {
    throw FormatError(std::to_string(count) + " volumes are named " + request.volume.Text());
  }
  for (const FileNode& file : target->files) {
    if (!file.entry.deleted &&
        std::find(names.begin(), names.end(), file.entry.header.name) != names.end()) {
      throw FormatError("file " + file.entry.header.name.Text() + " is already in " +
                        VolumeName(target->header));
    }
  }

  Bytes result(image.begin(), image.end());
  Editor editor{request, AprioriLists(*target, request), limits};
  bool done = false;
  for (uint64_t at : FindVolumes(image)) {
    if (editor.Volume(MutableBytes(result).subspan(at), 0)) {
      done = true;
      break;
    }
  }
  if (!done) {
    throw FormatError("no volume named " + request.volume.Text() + " could be changed");
  }

  // Read the result back: every checksum holds and every volume is where it was.
  ImageTree after = ReadImage(result, limits);
  if (auto bad = FirstDamage(after)) {
    throw FormatError("the written image would be damaged: " + *bad);
  }
  std::vector<uint64_t> shape_before, shape_after;
  VolumeShape(before.volumes, shape_before);
  VolumeShape(after.volumes, shape_after);
  if (shape_before != shape_after) {
    throw FormatError("the written image would move or resize a volume");
  }
  if (placed != nullptr) {
    int found = 0;
    const VolumeNode* volume = FindVolume(after.volumes, request.volume, &found);
    for (const Guid& name : names) {
      Placement p;
      p.name = name;
      for (const FileNode& file : volume->files) {
        if (!file.entry.deleted && file.entry.header.name == name) {
          p.offset = file.entry.offset;
        }
      }
      for (const auto& [kind, list] :
           {std::pair{"PEI", &volume->apriori}, std::pair{"DXE", &volume->dxe_apriori}}) {
        auto listed = std::find(list->begin(), list->end(), name);
        if (listed != list->end()) {
          p.apriori_kind = kind;
          p.apriori_position = static_cast<size_t>(listed - list->begin()) + 1;
          p.apriori_count = list->size();
        }
      }
      placed->push_back(p);
    }
  }
  return result;
}

}  // namespace fwimage
