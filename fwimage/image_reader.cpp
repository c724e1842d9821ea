// SPDX-License-Identifier: Apache-2.0
#include "fwimage/image_reader.h"

#include <algorithm>

#include "fwimage/apriori.h"
#include "fwimage/executable_check.h"
#include "fwimage/lzma_codec.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"

namespace fwimage {

const char* const kDxeAprioriGuid = "FC510EE7-FFDC-11D4-BD41-0080C73C8881";

namespace {

// GUID-defined sections whose codec is known by name, though only LZMA is decoded.
struct Codec {
  const char* guid;
  const char* name;
};
constexpr Codec kCodecs[] = {
    {"D42AE6BD-1352-4BFB-909A-CA72A6EAE889", "LZMA with the x86 branch filter"},
    {"A31280AD-481E-41B6-95E8-127F4C984779", "Tiano compression"},
    {"3D532050-5CDA-4FD0-879E-0F7F630D5AFB", "Brotli"},
    {"FC1BCDB0-7D31-49AA-936A-A4600D9DD083", "CRC32"},
};

// Compression section (EFI_COMPRESSION_SECTION): u32 uncompressed length, u8 compression type.
constexpr uint64_t kCompressionTail = 5;
constexpr uint8_t kNotCompressed = 0;
constexpr uint8_t kStandardCompression = 1;

struct Reader {
  Limits limits;
  uint64_t decoded = 0;

  std::optional<VolumeNode> Volume(ByteView data, uint64_t offset, const std::string& container,
                                   int depth, std::vector<std::string>& faults);
  void File(ByteView volume, FileNode& file, int depth);
  void Sections(ByteView stream, const std::string& container, FileNode& file, int depth,
                std::vector<SectionNode>& out, std::vector<std::string>& faults);
  void Encapsulated(ByteView stream, const SectionEntry& s, const std::string& container,
                    FileNode& file, int depth, SectionNode& node);
};

std::optional<VolumeNode> Reader::Volume(ByteView data, uint64_t offset,
                                         const std::string& container, int depth,
                                         std::vector<std::string>& faults) {
  if (depth > limits.max_depth) {
    faults.push_back("volumes nest deeper than " + std::to_string(limits.max_depth) + " levels");
    return std::nullopt;
  }
  std::vector<std::string> header_faults;
  std::optional<VolumeHeader> header = ReadVolumeHeader(data, header_faults);
  if (!header) {
    faults.insert(faults.end(), header_faults.begin(), header_faults.end());
    return std::nullopt;
  }
  VolumeNode node;
  node.offset = offset;
  node.container = container;
  node.header = *header;
  node.faults = std::move(header_faults);
  if (!node.header.ffs) {
    node.store = ReadVariableStore(data.first(node.header.length), node.header);
    return node;
  }
  ByteView volume = data.first(node.header.length);
  node.layout = ReadVolumeFiles(volume, node.header, node.faults);
  const Guid pei_apriori = KnownGuid(kPeiAprioriGuid), dxe_apriori = KnownGuid(kDxeAprioriGuid);
  for (const FileEntry& entry : node.layout.files) {
    FileNode file;
    file.entry = entry;
    std::string state = StateFault(entry.state_bits);
    if (!state.empty()) {
      file.faults.push_back("state " + HexText(entry.header.state, 2) + " is impossible: " + state);
    }
    if (!entry.deleted && entry.header.type == ffs::kTypeFreeform &&
        (entry.header.name == pei_apriori || entry.header.name == dxe_apriori)) {
      bool pei = entry.header.name == pei_apriori;
      file.apriori_kind = pei ? "PEI" : "DXE";
      try {
        (pei ? node.apriori : node.dxe_apriori) = AprioriGuids(FileBytes(volume, entry));
      } catch (const FormatError& e) {
        file.faults.push_back(std::string("apriori list: ") + e.what());
      }
    }
    if (!entry.deleted) {
      File(volume, file, depth);
    }
    node.files.push_back(std::move(file));
  }
  return node;
}

void Reader::File(ByteView volume, FileNode& file, int depth) {
  const FileEntry& entry = file.entry;
  if (!HoldsSections(entry.header.type)) {
    return;
  }
  ByteView bytes = FileBytes(volume, entry);
  Sections(bytes.subspan(entry.header.header_size), "file's data", file, depth, file.sections,
           file.faults);
}

void Reader::Sections(ByteView stream, const std::string& container, FileNode& file, int depth,
                      std::vector<SectionNode>& out, std::vector<std::string>& faults) {
  if (depth > limits.max_depth) {
    faults.push_back("sections nest deeper than " + std::to_string(limits.max_depth) + " levels");
    return;
  }
  std::string walk_fault;
  for (const SectionEntry& s : ReadSections(stream, &walk_fault)) {
    SectionNode node;
    node.offset = s.offset;
    node.size = s.size;
    node.type = s.type;
    ByteView body = s.Body(stream);
    if (s.type == section::kTypeUserInterface && file.ui_name.empty()) {
      file.ui_name = ReadUtf16(body);
    } else if ((s.type == section::kTypePe32 || s.type == section::kTypeTe) && file.machine == 0) {
      file.machine = ExecutableMachine(s.type, body);
    } else if (s.type == section::kTypeVersion && file.version.empty() && body.size() > 2) {
      file.version = ReadUtf16(body.subspan(2));  // after the build number
    } else if (s.type == section::kTypeFirmwareVolumeImage) {
      std::optional<VolumeNode> volume =
          Volume(body, s.offset + s.header_size, container, depth + 1, node.faults);
      if (volume) {
        node.volume = static_cast<int>(file.volumes.size());
        file.volumes.push_back(std::move(*volume));
      }
    } else if (s.type == section::kTypeGuidDefined || s.type == section::kTypeCompression) {
      Encapsulated(stream, s, container, file, depth, node);
    }
    out.push_back(std::move(node));
  }
  if (!walk_fault.empty()) {
    faults.push_back(walk_fault);
  }
}

void Reader::Encapsulated(ByteView stream, const SectionEntry& s, const std::string& container,
                          FileNode& file, int depth, SectionNode& node) {
  if (s.type == section::kTypeCompression) {
    ByteView body = s.Body(stream);
    if (body.size() < kCompressionTail) {
      node.faults.push_back("compression section header truncated");
      return;
    }
    uint64_t length = Le32(body, 0);
    uint8_t type = body[4];
    ByteView data = body.subspan(kCompressionTail);
    if (type == kStandardCompression) {
      node.unread = "its codec, standard (EFI) compression, is not supported";
    } else if (type != kNotCompressed) {
      node.faults.push_back("compression type " + std::to_string(type) + " is not known");
    } else {
      if (length != data.size()) {
        node.faults.push_back("holds " + HexText(data.size()) + " bytes, not the " +
                              HexText(length) + " its header gives");
      }
      Sections(data, container, file, depth + 1, node.sections, node.faults);
    }
    return;
  }
  GuidedSection g;
  try {
    g = ReadGuidedSection(stream, s);
  } catch (const FormatError& e) {
    node.faults.push_back(e.what());
    return;
  }
  node.guid = g.guid;
  ByteView data = s.Whole(stream).subspan(g.data_offset);
  if (g.guid == KnownGuid(section::kLzmaGuid)) {
    Bytes decoded_data;
    try {
      decoded_data = LzmaDecompress(data, limits.max_decoded - decoded);
    } catch (const FormatError& e) {
      node.faults.push_back(e.what());
      return;
    }
    decoded += decoded_data.size();
    ++file.lzma_sections;
    Sections(decoded_data, "file's decoded LZMA section", file, depth + 1, node.sections,
             node.faults);
  } else if ((g.attributes & section::kGuidedProcessingRequired) == 0) {
    Sections(data, container, file, depth + 1, node.sections, node.faults);
  } else {
    std::string name = g.guid.Text();
    for (const Codec& codec : kCodecs) {
      if (g.guid == KnownGuid(codec.guid)) {
        name += " (" + std::string(codec.name) + ")";
      }
    }
    node.unread = "its codec " + name + " is not supported";
  }
}

void CountFaults(const std::vector<SectionNode>& sections, ImageTree& tree);
void CountFaults(const std::vector<VolumeNode>& volumes, ImageTree& tree);
void CountFaults(const FileNode& file, ImageTree& tree) {
  tree.bad_checksums += (file.entry.HeaderBad() ? 1 : 0) + (file.entry.DataBad() ? 1 : 0);
  tree.damage += static_cast<int>(file.faults.size());
  CountFaults(file.sections, tree);
  CountFaults(file.volumes, tree);
}
void CountFaults(const std::vector<VolumeNode>& volumes, ImageTree& tree) {
  for (const VolumeNode& volume : volumes) {
    tree.damage += static_cast<int>(volume.faults.size());
    tree.damage += volume.store ? volume.store->Faults() : 0;
    for (const FileNode& file : volume.files) {
      CountFaults(file, tree);
    }
  }
}
void CountFaults(const std::vector<SectionNode>& sections, ImageTree& tree) {
  for (const SectionNode& s : sections) {
    tree.damage += static_cast<int>(s.faults.size());
    tree.unread += s.unread.empty() ? 0 : 1;
    CountFaults(s.sections, tree);
  }
}

std::string VolumePlace(const VolumeNode& volume) {
  return volume.header.name ? "volume " + volume.header.name->Text()
                            : "volume at " + HexText(volume.offset) + " of the " + volume.container;
}

std::optional<std::string> FirstInSections(const std::vector<SectionNode>& sections,
                                           const std::string& where) {
  for (const SectionNode& s : sections) {
    std::string place = where + ": " + SectionTypeName(s.type) + " section at " + HexText(s.offset);
    if (!s.faults.empty()) {
      return place + ": " + s.faults.front();
    }
    if (auto inner = FirstInSections(s.sections, place)) {
      return inner;
    }
  }
  return std::nullopt;
}

std::optional<std::string> FirstInVolumes(const std::vector<VolumeNode>& volumes,
                                          const std::string& where) {
  for (const VolumeNode& volume : volumes) {
    std::string at = where + "volume at " + HexText(volume.offset);
    if (!volume.faults.empty()) {
      return at + ": " + volume.faults.front();
    }
    for (const FileNode& file : volume.files) {
      std::string name = "file " + file.entry.header.name.Text() + " in " + VolumePlace(volume);
      // What damaged the file's contents says more than the checksum it broke.
      if (!file.faults.empty()) {
        return name + ": " + file.faults.front();
      }
      if (auto inner = FirstInSections(file.sections, name)) {
        return inner;
      }
      if (file.entry.HeaderBad()) {
        return name + ": header checksum is wrong";
      }
      if (file.entry.DataBad()) {
        return name + ": data checksum is wrong";
      }
      if (auto inner = FirstInVolumes(file.volumes, name + ", ")) {
        return inner;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<uint64_t> FindVolumes(ByteView image) {
  std::vector<uint64_t> offsets;
  uint64_t at = 0;
  while (at <= image.size() && image.size() - at >= fv::kSignature + 4) {
    if (!HasVolumeSignature(image, at)) {
      at += ffs::kFileAlignment;
      continue;
    }
    VolumeHeader header;
    try {
      header = ReadVolumeHeader(image.subspan(at));
    } catch (const FormatError& e) {
      throw FormatError("volume at " + HexText(at) + ": " + e.what());
    }
    offsets.push_back(at);
    at += AlignUp(header.length, ffs::kFileAlignment);
  }
  if (offsets.empty()) {
    throw FormatError("not a flash image: it holds no firmware volume");
  }
  return offsets;
}

ImageTree ReadImage(ByteView image, const Limits& limits) {
  Reader reader{limits};
  ImageTree tree;
  std::vector<std::pair<uint64_t, std::string>> unreadable;  // volume signatures, not volumes
  uint64_t at = 0, gap = 0;
  auto close_gap = [&](uint64_t end) {
    if (end > gap) {
      ByteView bytes = image.subspan(gap, end - gap);
      tree.padding.push_back({gap, end - gap, AllBytes(bytes, 0xFF) || AllBytes(bytes, 0x00), {}});
      if (!tree.padding.back().empty) {
        // A volume header whose signature is broken: the file system GUID of FFS stands where
        // a volume's would.
        const Guid ffs2 = KnownGuid(fv::kFfs2Guid), ffs3 = KnownGuid(fv::kFfs3Guid);
        for (uint64_t v = gap; v + fv::kSignature + 4 <= end; v += ffs::kFileAlignment) {
          Guid file_system = Guid::At(image, v + fv::kFileSystemGuid);
          if ((file_system == ffs2 || file_system == ffs3) && !HasVolumeSignature(image, v)) {
            unreadable.emplace_back(v,
                                    "no firmware volume signature (_FVH) where the header of "
                                    "an FFS volume stands");
          }
        }
      }
      for (const auto& [where, fault] : unreadable) {
        if (where >= gap && where < end) {
          tree.padding.back().faults.push_back("volume at " + HexText(where) + ": " + fault);
        }
      }
    }
  };
  while (at <= image.size() && image.size() - at >= fv::kSignature + 4) {
    if (!HasVolumeSignature(image, at)) {
      at += ffs::kFileAlignment;
      continue;
    }
    std::vector<std::string> faults;
    std::optional<VolumeNode> volume = reader.Volume(image.subspan(at), at, "image", 0, faults);
    if (!volume) {
      unreadable.emplace_back(at, faults.front());
      at += ffs::kFileAlignment;
      continue;
    }
    close_gap(at);
    uint64_t length = volume->header.length;
    tree.volumes.push_back(std::move(*volume));
    at += std::max<uint64_t>(AlignUp(length, ffs::kFileAlignment), ffs::kFileAlignment);
    gap = std::min<uint64_t>(at, image.size());
  }
  if (tree.volumes.empty()) {
    if (!unreadable.empty()) {
      throw FormatError("not a flash image: volume at " + HexText(unreadable.front().first) + ": " +
                        unreadable.front().second);
    }
    throw FormatError("not a flash image: it holds no firmware volume");
  }
  close_gap(image.size());
  CountFaults(tree.volumes, tree);
  for (const Padding& p : tree.padding) {
    tree.damage += static_cast<int>(p.faults.size());
  }
  return tree;
}

FileNode ReadLoneFile(ByteView file, const Limits& limits, ImageTree& counts) {
  Reader reader{limits};
  FileNode node;
  node.entry.header = ReadFileHeader(file);
  ByteView bytes = file.first(node.entry.header.size);
  node.entry.header_ok = HeaderChecksumOk(bytes, node.entry.header);
  node.entry.data_ok = DataChecksumOk(bytes, node.entry.header);
  if (node.entry.header.size != file.size()) {
    node.faults.push_back("its header gives size " + HexText(node.entry.header.size) +
                          " but it holds " + HexText(file.size()) + " bytes");
  }
  reader.File(bytes, node, 0);
  CountFaults(node, counts);
  return node;
}

std::optional<std::string> FirstDamage(const ImageTree& tree) {
  for (const Padding& p : tree.padding) {
    if (!p.faults.empty()) {
      return p.faults.front();
    }
  }
  return FirstInVolumes(tree.volumes, "");
}

bool AprioriDispatches(const std::string& kind, uint8_t file_type) {
  if (kind == "PEI") {
    return file_type == ffs::kTypePeim || file_type == ffs::kTypeCombinedPeimDriver;
  }
  return file_type == ffs::kTypeDriver || file_type == ffs::kTypeCombinedPeimDriver ||
         file_type == ffs::kTypeCombinedMmDxe;
}

std::string FileTypeName(uint8_t type) {
  switch (type) {
#define FWIMAGE_FILE_TYPE(id, code, name) \
  case ffs::kType##id:                    \
    return name;
#include "fwimage/file_types.def"
#undef FWIMAGE_FILE_TYPE
    default:
      return HexText(type, 2);
  }
}

std::string SectionTypeName(uint8_t type) {
  switch (type) {
#define FWIMAGE_SECTION_TYPE(id, code, name) \
  case section::kType##id:                   \
    return name;
#include "fwimage/section_types.def"
#undef FWIMAGE_SECTION_TYPE
    default:
      return HexText(type, 2);
  }
}

}  // namespace fwimage
