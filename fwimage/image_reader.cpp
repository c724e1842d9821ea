// SPDX-License-Identifier: Apache-2.0
#include "fwimage/image_reader.h"

#include <algorithm>

#include "fwimage/apriori.h"
#include "fwimage/executable_check.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"
#include "fwimage/section_walk.h"

namespace fwimage {

namespace {

// Volume, File and Sections recurse through ReadVisit: a volume reads its files, a file walks its
// sections, and a section holding a volume calls Volume one level deeper. `walker` carries the
// limits, including max_depth.
struct Reader {
  SectionWalker walker;

  std::optional<VolumeNode> Volume(ByteView data, uint64_t offset, const std::string& container,
                                   int depth, Damage damage);
  void File(ByteView volume, FileNode& file, int depth);
  void Sections(ByteView stream, const std::string& container, FileNode& file, int depth,
                std::vector<SectionNode>& out, std::vector<std::string>& faults);
};

// The reader's handlers: a node for each section, its faults recorded in it.
struct ReadVisit final : SectionVisitor {
  // Each field refers into the FileNode and section list being filled. `out.back()` is the section
  // that Begin last pushed.
  Reader& reader;
  FileNode& file;
  const std::string& container;
  std::vector<SectionNode>& out;
  std::vector<std::string>& faults;

  ReadVisit(Reader& r, FileNode& f, const std::string& c, std::vector<SectionNode>& o,
            std::vector<std::string>& fs)
      : reader(r), file(f), container(c), out(o), faults(fs) {}

  Damage StreamDamage() override { return Damage::RecordIn(faults); }
  // The node is pushed before its contents are visited, so later callbacks for the same section
  // reach it as `out.back()`. The returned Damage records into that node's faults.
  Damage Begin(const SectionEntry& s) override {
    SectionNode node;
    node.offset = s.offset;
    node.size = s.size;
    node.type = s.type;
    out.push_back(std::move(node));
    return Damage::RecordIn(out.back().faults);
  }
  // Only the first user-interface name, the first PE32 or TE machine and the first version are
  // kept. A version body of 2 bytes or fewer holds no text.
  void Leaf(const SectionEntry& s, ByteView body) override {
    if (s.type == section::kTypeUserInterface && file.ui_name.empty()) {
      file.ui_name = ReadUtf16(body);
    } else if ((s.type == section::kTypePe32 || s.type == section::kTypeTe) && file.machine == 0) {
      file.machine = ExecutableMachine(s.type, body);
    } else if (s.type == section::kTypeVersion && file.version.empty() && body.size() > 2) {
      file.version = ReadUtf16(body.subspan(2));  // after the build number
    }
  }
  // The nested volume's offset is counted from the container's start: the section's offset plus
  // its header size. `node.volume` indexes `file.volumes`.
  bool Volume(const SectionEntry& s, ByteView body, int depth) override {
    SectionNode& node = out.back();
    std::optional<VolumeNode> volume = reader.Volume(body, s.offset + s.header_size, container,
                                                     depth + 1, Damage::RecordIn(node.faults));
    if (volume) {
      node.volume = static_cast<int>(file.volumes.size());
      file.volumes.push_back(std::move(*volume));
    }
    return false;
  }
  bool Enters(const SectionEntry&, const GuidedSection* guided) override {
    if (guided != nullptr) {
      out.back().guid = guided->guid;
    }
    return true;
  }
  // The number of decoded sections is counted per file. A decoded stream changes the container
  // label, so volumes inside it are later placed relative to the decoded data.
  bool Inside(const SectionEntry&, Opened& inner, int depth) override {
    SectionNode& node = out.back();
    if (inner.decoded) {
      ++file.lzma_sections;
    }
    reader.Sections(inner.stream, inner.decoded ? "file's decoded LZMA section" : container, file,
                    depth + 1, node.sections, node.faults);
    return false;
  }
  void Unread(const SectionEntry&, const std::string& why) override { out.back().unread = why; }
};

// A live file whose name a live file before it in the volume has: the foundation finds only one.
void MarkSecondName(const std::vector<FileNode>& before, FileNode& file) {
  const FileHeader& h = file.entry.header;
  if (h.type == ffs::kTypePad || h.name.AllBytes(0xFF)) {
    return;
  }
  for (const FileNode& other : before) {
    if (!other.entry.deleted && other.entry.header.name == h.name) {
      file.faults.push_back("a second live file named " + h.name.Text() + " in its volume (the " +
                            "first at " + HexText(other.entry.offset) + ")");
      return;
    }
  }
}

std::optional<VolumeNode> Reader::Volume(ByteView data, uint64_t offset,
                                         const std::string& container, int depth, Damage damage) {
  // The nesting limit is the only bound on recursion through sections into volumes.
  if (depth > walker.limits.max_depth) {
    damage.Mark("volumes nest deeper than " + std::to_string(walker.limits.max_depth) + " levels");
    return std::nullopt;
  }
  std::vector<std::string> header_faults;
  std::optional<VolumeHeader> header = ReadVolumeHeader(data, Damage::RecordIn(header_faults));
  // An unreadable header yields no node; its faults go to the caller's Damage, which decides
  // whether to record them or throw.
  if (!header) {
    for (std::string& fault : header_faults) {
      damage.Mark(std::move(fault));
    }
    return std::nullopt;
  }
  VolumeNode node;
  node.offset = offset;
  node.container = container;
  node.header = *header;
  node.faults = std::move(header_faults);
  // A volume that is not an FFS volume is read as a variable store instead of files.
  if (!node.header.ffs) {
    node.store = ReadVariableStore(data.first(node.header.length), node.header);
    return node;
  }
  ByteView volume = data.first(node.header.length);
  node.layout = ReadVolumeFiles(volume, node.header, Damage::RecordIn(node.faults));
  for (const FileEntry& entry : node.layout.files) {
    FileNode file;
    file.entry = entry;
    // An impossible state combination is recorded as a fault, but the file is still read.
    std::string state = StateFault(entry.state_bits);
    if (!state.empty()) {
      file.faults.push_back("state " + HexText(entry.header.state, 2) + " is impossible: " + state);
    }
    AprioriKind kind = AprioriKindOf(entry.header.name);
    // A live freeform file whose name marks it as an apriori list fills the volume's PEI or DXE
    // list. A parse error becomes a file fault instead of stopping the read.
    if (!entry.deleted && entry.header.type == ffs::kTypeFreeform && kind != AprioriKind::kNone) {
      file.apriori_kind = kind;
      try {
        (kind == AprioriKind::kPei ? node.apriori : node.dxe_apriori) =
            AprioriGuids(FileBytes(volume, entry));
      } catch (const FormatError& e) {
        file.faults.push_back(std::string("apriori list: ") + e.what());
      }
    }
    // Deleted files stay in the list but are neither read nor compared. MarkSecondName runs before
    // the push_back, so `node.files` holds only the earlier files.
    if (!entry.deleted) {
      File(volume, file, depth);
      MarkSecondName(node.files, file);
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
  // The section stream starts right after the file header.
  Sections(bytes.subspan(entry.header.header_size), "file's data", file, depth, file.sections,
           file.faults);
}

void Reader::Sections(ByteView stream, const std::string& container, FileNode& file, int depth,
                      std::vector<SectionNode>& out, std::vector<std::string>& faults) {
  ReadVisit visit(*this, file, container, out, faults);
  walker.Walk(stream, depth, visit);
}

// Declared ahead because the three overloads call one another.
void CountFaults(const std::vector<SectionNode>& sections, ImageTree& tree);
void CountFaults(const std::vector<VolumeNode>& volumes, ImageTree& tree);
void CountFaults(const FileNode& file, ImageTree& tree) {
  // Each file adds up to two bad checksums, one for the header and one for the data, and all its
  // faults, then recurses into its sections and nested volumes.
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
    // A section with an `unread` reason counts once in tree.unread.
    tree.unread += s.unread.empty() ? 0 : 1;
    CountFaults(s.sections, tree);
  }
}

// Named by the header's GUID when it has one; otherwise by its offset and container.
std::string VolumePlace(const VolumeNode& volume) {
  return volume.header.name ? "volume " + volume.header.name->Text()
                            : "volume at " + HexText(volume.offset) + " of the " + volume.container;
}

// Depth first; `place` grows with each level, so the message names the whole path to the first
// faulty section.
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

// Checks in this order: the volume's faults, the store's faults, each variable's faults, then each
// file and what it holds.
std::optional<std::string> FirstInVolumes(const std::vector<VolumeNode>& volumes,
                                          const std::string& where) {
  for (const VolumeNode& volume : volumes) {
    std::string at = where + "volume at " + HexText(volume.offset);
    if (!volume.faults.empty()) {
      return at + ": " + volume.faults.front();
    }
    if (const VariableStore* store = volume.store ? &*volume.store : nullptr) {
      if (!store->faults.empty()) {
        return at + ": " + store->faults.front();
      }
      for (const Variable& v : store->variables) {
        if (!v.faults.empty()) {
          return at + ": variable \"" + v.name + "\" at " + HexText(store->offset + v.offset) +
                 ": " + v.faults.front();
        }
      }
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
      // The ", " separator joins the file's name to the nested volume's place.
      if (auto inner = FirstInVolumes(file.volumes, name + ", ")) {
        return inner;
      }
    }
  }
  return std::nullopt;
}

// A whole volume written in the free space of the FFS volume at `at` (or where the next volume
// stands, hidden by a damaged length): the first 8-aligned volume signature there whose header
// reads.
std::optional<uint64_t> VolumeInFreeSpace(ByteView image, uint64_t at, const VolumeNode& volume) {
  if (!volume.header.ffs) {
    return std::nullopt;
  }
  uint64_t end = at + volume.header.length;
  for (uint64_t v = at + AlignUp(volume.layout.free_start, ffs::kFileAlignment); v < end;
       v += ffs::kFileAlignment) {
    if (HasVolumeSignature(image, v)) {
      std::vector<std::string> faults;
      if (ReadVolumeHeader(image.subspan(v), Damage::RecordIn(faults))) {
        return v;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Scans in file-alignment steps for a signature. A header that does not read throws, and the error
// is reworded with the volume's offset. After a volume, the scan jumps past its length rounded up
// to the alignment.
std::vector<uint64_t> FindVolumes(ByteView image) {
  std::vector<uint64_t> offsets;
  uint64_t at = 0;
  // Written as a subtraction so `at` plus a constant cannot overflow; a signature check needs the
  // bytes up to and including the signature.
  while (at <= image.size() && image.size() - at >= fv::kSignature + 4) {
    if (!HasVolumeSignature(image, at)) {
      at += ffs::kFileAlignment;
      continue;
    }
    VolumeHeader header;
    try {
      header = *ReadVolumeHeader(image.subspan(at), Damage::Stop());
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
  Reader reader{{limits}};
  ImageTree tree;
  tree.image_size = image.size();
  std::vector<std::pair<uint64_t, std::string>> unreadable;  // volume signatures, not volumes
  uint64_t at = 0, gap = 0;
  uint64_t holder_end = 0;  // the end of a volume that holds the next ones in its free space
  // Records image[gap, end) as padding, marked empty when it is all 0xFF or all 0x00. Non-empty
  // padding is searched for the FFS2 or FFS3 file-system GUID without a signature. Every
  // unreadable volume inside the range is attached to this padding as a fault.
  auto close_gap = [&](uint64_t end) {
    if (end > gap) {
      ByteView bytes = image.subspan(gap, end - gap);
      // The fields are the padding's start, size, emptiness and faults.
      tree.padding.push_back({gap, end - gap, AllBytes(bytes, 0xFF) || AllBytes(bytes, 0x00), {}});
      if (!tree.padding.back().empty) {
        // A volume header whose signature is broken: the file system GUID of FFS stands where
        // a volume's would.
        const Guid ffs2 = KnownGuid(kFfs2Guid), ffs3 = KnownGuid(kFfs3Guid);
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
    std::optional<VolumeNode> volume =
        reader.Volume(image.subspan(at), at, "image", 0, Damage::RecordIn(faults));
    // An unreadable volume is not skipped; the scan resumes one step later, so its bytes fall into
    // padding, which receives its first fault.
    if (!volume) {
      unreadable.emplace_back(at, faults.front());
      at += ffs::kFileAlignment;
      continue;
    }
    close_gap(at);
    // A length of 0 still advances by one alignment step, so the scan always moves forward.
    uint64_t next = at + std::max<uint64_t>(AlignUp(volume->header.length, ffs::kFileAlignment),
                                            ffs::kFileAlignment);
    if (std::optional<uint64_t> inner = VolumeInFreeSpace(image, at, *volume)) {
      volume->faults.push_back("a volume at " + HexText(*inner) +
                               " of the image lies in its free space; listed after it");
      holder_end = std::max(holder_end, next);
      // The scan jumps to the hidden volume, while `holder_end` keeps the holder's end.
      next = *inner;
    }
    tree.volumes.push_back(std::move(*volume));
    at = next;
    // Padding starts only after the holder. For example, a holder spanning 0 to 0x40000 with an
    // inner volume ending at 0x30000 gives max(0x30000, 0x40000) = 0x40000.
    gap = std::min<uint64_t>(std::max(at, holder_end), image.size());
  }
  // When no volume reads, the first unreadable one explains why.
  if (tree.volumes.empty()) {
    if (!unreadable.empty()) {
      throw FormatError("not a flash image: volume at " + HexText(unreadable.front().first) + ": " +
                        unreadable.front().second);
    }
    throw FormatError("not a flash image: it holds no firmware volume");
  }
  // The trailing gap is closed before counting, so its faults are included.
  close_gap(image.size());
  CountFaults(tree.volumes, tree);
  for (const Padding& p : tree.padding) {
    tree.damage += static_cast<int>(p.faults.size());
  }
  return tree;
}

// Reads a file that stands alone, outside a volume, and adds its checksum and fault counts to
// `counts`.
FileNode ReadLoneFile(ByteView file, const Limits& limits, ImageTree& counts) {
  Reader reader{{limits}};
  FileNode node;
  const uint64_t declared = ReadFileHeaderFields(file).size;
  FileHeader& header = node.entry.header;
  header = ReadFileHeaderFields(file);
  if (declared != file.size()) {
    node.faults.push_back("its header gives size " + HexText(declared) + " but it holds " +
                          HexText(file.size()) + " bytes");
  }
  // A file cut short is read as far as it goes; one whose size is smaller than its header, as
  // its header.
  header.size = std::clamp<uint64_t>(declared, header.header_size, file.size());
  ByteView bytes = file.first(header.size);
  node.entry.header_ok = HeaderChecksumOk(bytes, header);
  node.entry.data_ok = DataChecksumOk(bytes, header);
  reader.File(bytes, node, 0);
  // The stored size is restored after reading, so the node shows what the header says.
  header.size = declared;
  CountFaults(node, counts);
  return node;
}

// Padding faults come first, then the first fault in the volume tree.
std::optional<std::string> FirstDamage(const ImageTree& tree) {
  for (const Padding& p : tree.padding) {
    if (!p.faults.empty()) {
      return p.faults.front();
    }
  }
  return FirstInVolumes(tree.volumes, "");
}

// file_types.def expands to one case per known type. An unknown type is shown as two hexadecimal
// digits.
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

// Built the same way from section_types.def; the handler column is unused here.
std::string SectionTypeName(uint8_t type) {
  switch (type) {
#define FWIMAGE_SECTION_TYPE(id, code, name, handler) \
  case section::kType##id:                            \
    return name;
#include "fwimage/section_types.def"
#undef FWIMAGE_SECTION_TYPE
    default:
      return HexText(type, 2);
  }
}

}  // namespace fwimage
