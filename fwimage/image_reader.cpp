#include "fwimage/image_reader.h"

#include "fwimage/apriori.h"
#include "fwimage/lzma_codec.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"

namespace fwimage {

namespace {

struct Reader {
  Limits limits;
  uint64_t decoded = 0;
  int bad_checksums = 0;

  VolumeNode Volume(ByteView data, uint64_t offset, const std::string& container, int depth);
  void Sections(ByteView stream, const std::string& container, FileNode& file, int depth);
};

std::string Where(const VolumeNode& volume) {
  return "volume " + (volume.header.name ? volume.header.name->Text() : std::string("(unnamed)"));
}

VolumeNode Reader::Volume(ByteView data, uint64_t offset, const std::string& container, int depth) {
  if (depth > limits.max_depth) {
    throw FormatError("volumes nest deeper than " + std::to_string(limits.max_depth) + " levels");
  }
  VolumeNode node;
  node.offset = offset;
  node.container = container;
  std::string place = "volume at " + HexText(offset) + " of the " + container;
  try {
    node.header = ReadVolumeHeader(data);
  } catch (const FormatError& e) {
    throw FormatError(place + ": " + e.what());
  }
  if (!node.header.ffs) {
    return node;
  }
  ByteView volume = data.first(node.header.length);
  try {
    node.layout = ReadVolumeFiles(volume, node.header);
  } catch (const FormatError& e) {
    throw FormatError(Where(node) + ": " + e.what());
  }
  for (const FileEntry& entry : node.layout.files) {
    FileNode file;
    file.entry = entry;
    bad_checksums += (entry.header_ok ? 0 : 1) + (entry.data_ok ? 0 : 1);
    if (!entry.deleted && entry.header_ok && entry.header.name == KnownGuid(kPeiAprioriGuid)) {
      try {
        node.apriori = AprioriGuids(FileBytes(volume, entry));
      } catch (const FormatError&) {
        // A list that cannot be read names nothing; the listing shows the file as it is.
      }
    }
    if (!entry.deleted && entry.header_ok && HoldsSections(entry.header.type)) {
      ByteView bytes = FileBytes(volume, entry);
      try {
        Sections(bytes.subspan(entry.header.header_size), "file's data", file, depth);
      } catch (const FormatError& e) {
        throw FormatError(Where(node) + ", file " + entry.header.name.Text() + ": " + e.what());
      }
    }
    node.files.push_back(std::move(file));
  }
  return node;
}

void Reader::Sections(ByteView stream, const std::string& container, FileNode& file, int depth) {
  if (depth > limits.max_depth) {
    throw FormatError("sections nest deeper than " + std::to_string(limits.max_depth) + " levels");
  }
  for (const SectionEntry& s : ReadSections(stream)) {
    ByteView body = s.Body(stream);
    if (s.type == section::kTypeUserInterface && file.ui_name.empty()) {
      file.ui_name = ReadUtf16(body);
    } else if (s.type == section::kTypeVersion && file.version.empty() && body.size() > 2) {
      file.version = ReadUtf16(body.subspan(2));  // after the build number
    } else if (s.type == section::kTypeFirmwareVolumeImage) {
      file.volumes.push_back(Volume(body, s.offset + s.header_size, container, depth + 1));
    } else if (s.type == section::kTypeGuidDefined) {
      GuidedSection g = ReadGuidedSection(stream, s);
      ByteView data = s.Whole(stream).subspan(g.data_offset);
      if (g.guid == KnownGuid(section::kLzmaGuid)) {
        Bytes decoded_data = LzmaDecompress(data, limits.max_decoded - decoded);
        decoded += decoded_data.size();
        ++file.lzma_sections;
        Sections(decoded_data, "file's decoded LZMA section", file, depth + 1);
      } else if ((g.attributes & section::kGuidedProcessingRequired) == 0) {
        Sections(data, container, file, depth + 1);
      }
    }
  }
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
  for (uint64_t at : FindVolumes(image)) {
    tree.volumes.push_back(reader.Volume(image.subspan(at), at, "image", 0));
  }
  tree.bad_checksums = reader.bad_checksums;
  return tree;
}

VolumeNode ReadVolumeTree(ByteView volume, const Limits& limits) {
  Reader reader{limits};
  return reader.Volume(volume, 0, "image", 0);
}

std::string FileTypeName(uint8_t type) {
  switch (type) {
    case ffs::kTypeRaw:
      return "raw";
    case ffs::kTypeFreeform:
      return "freeform";
    case ffs::kTypeSecurityCore:
      return "SEC core";
    case ffs::kTypePeiCore:
      return "PEI core";
    case ffs::kTypeDxeCore:
      return "DXE core";
    case ffs::kTypePeim:
      return "PEIM";
    case ffs::kTypeDriver:
      return "driver";
    case ffs::kTypeCombinedPeimDriver:
      return "PEIM and driver";
    case ffs::kTypeApplication:
      return "application";
    case ffs::kTypeMm:
      return "MM";
    case ffs::kTypeFirmwareVolumeImage:
      return "FV image";
    case ffs::kTypeCombinedMmDxe:
      return "MM and DXE";
    case ffs::kTypeMmCore:
      return "MM core";
    case ffs::kTypeMmStandalone:
      return "MM standalone";
    case ffs::kTypeMmCoreStandalone:
      return "MM core standalone";
    case ffs::kTypePad:
      return "pad";
    default:
      return HexText(type, 2);
  }
}

}  // namespace fwimage
