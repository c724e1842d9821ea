// SPDX-License-Identifier: Apache-2.0
#include "fwimage/apriori.h"

#include <algorithm>

#include "fwimage/pi_layout.h"
#include "fwimage/section.h"

namespace fwimage {

namespace {

// Each entry in the list is one 16-byte GUID, packed with no padding, so the list's length divides
// evenly by this.
constexpr uint64_t kGuidSize = 16;

// The apriori file's RAW section, which must be its last so that the list can grow.
SectionEntry ListSection(ByteView data) {
  // With Damage::Stop, a damaged section header throws a FormatError at once rather than being
  // recorded and skipped.
  std::vector<SectionEntry> sections = ReadSections(data, Damage::Stop());
  if (sections.empty() || sections.back().type != section::kTypeRaw) {
    throw FormatError("the apriori file does not end in a RAW section");
  }
  // The list is the section's body, its size minus its header. A body of 48 bytes holds three
  // GUIDs; one of 40 bytes is refused.
  if ((sections.back().size - sections.back().header_size) % kGuidSize != 0) {
    throw FormatError("the apriori file's list is not a whole number of GUIDs");
  }
  // The returned entry's offset and Body are relative to `data`, the file's bytes after its
  // header.
  return sections.back();
}

}  // namespace

// Reads the FFS file header and takes the bytes from the header's end to the file's size. It then
// walks the RAW section's body in 16-byte steps, keeping the list's order. An empty body gives an
// empty vector.
std::vector<Guid> AprioriGuids(ByteView file) {
  FileHeader h = ReadFileHeader(file);
  ByteView data = file.subspan(h.header_size, h.size - h.header_size);
  ByteView list = ListSection(data).Body(data);
  std::vector<Guid> guids;
  for (uint64_t at = 0; at < list.size(); at += kGuidSize) {
    guids.push_back(Guid::At(list, at));
  }
  return guids;
}

void AppendToApriori(MutableBytes volume, const VolumeHeader& header, const VolumeFiles& layout,
                     const std::vector<Guid>& names, const Guid& apriori_name) {
  std::string what = AprioriKindName(AprioriKindOf(apriori_name));
  // Deleted files are skipped, so the first live file with the apriori name is the one edited.
  auto found = std::find_if(layout.files.begin(), layout.files.end(), [&](const FileEntry& f) {
    return !f.deleted && f.header.name == apriori_name;
  });
  if (found == layout.files.end()) {
    throw FormatError(VolumeName(header) + " has no " + what + " apriori file");
  }
  size_t index = static_cast<size_t>(found - layout.files.begin());
  ByteView file = FileBytes(volume, *found);
  std::vector<Guid> listed = AprioriGuids(file);
  std::vector<Guid> added;
  // Drops names that are already listed and repeats within `names`, and keeps the order of the
  // first occurrences. With {A} listed and names {B, A, B}, `added` is {B}.
  for (const Guid& name : names) {
    if (std::find(listed.begin(), listed.end(), name) == listed.end() &&
        std::find(added.begin(), added.end(), name) == added.end()) {
      added.push_back(name);
    }
  }
  // With nothing new to add, the volume is left untouched.
  if (added.empty()) {
    return;
  }
  uint64_t header_size = found->header.header_size;
  // The new size is the current file size plus 16 bytes per added GUID.
  if (!RoomToResize(header, layout, index, found->header.size + added.size() * kGuidSize)) {
    // The file grows into the pad file after it, which must vanish or keep its header: some
    // counts of GUIDs fit where a smaller count does not.
    std::vector<size_t> fitting;
    // The room ends where the next file ends, which is the pad file the list grows into, or at the
    // volume's length when the apriori file is the last one.
    uint64_t room_end = layout.files.size() > index + 1
                            ? layout.files[index + 1].offset + layout.files[index + 1].header.size
                            : header.length;
    // Tries every count that would still end inside that room and keeps the ones RoomToResize
    // accepts. A pad file left with too few bytes for its header is refused, so the accepted
    // counts can have gaps, for example 1, 2 and 4 but not 3.
    for (size_t n = 1; found->offset + found->header.size + n * kGuidSize <= room_end; ++n) {
      if (RoomToResize(header, layout, index, found->header.size + n * kGuidSize)) {
        fitting.push_back(n);
      }
    }
    std::string counts;
    for (size_t i = 0; i < fitting.size(); ++i) {
      // Joins the counts as "1, 2 or 4": commas between the counts, and " or " before the last
      // one.
      counts += (i == 0                    ? ""
                 : i + 1 == fitting.size() ? " or "
                                           : ", ") +
                std::to_string(fitting[i]);
    }
    size_t most = fitting.empty() ? 0 : fitting.back();
    std::string message = "the " + what + " apriori file is full: it has room for " +
                          std::to_string(most) + " more GUID" + (most == 1 ? "" : "s") + ", not " +
                          std::to_string(added.size());
    // Asking for fewer than the largest count that fits means the request fell into a gap. The
    // message then names the counts that do fit instead of calling the file full.
    if (added.size() < most) {
      message = "the " + what + " apriori file cannot take " + std::to_string(added.size()) +
                " more GUIDs: the bytes left after it would not hold a pad file's header (" +
                counts + " would fit)";
    }
    throw FormatError(message);
  }
  ByteView data = file.subspan(header_size);
  SectionEntry list = ListSection(data);
  // The old list is copied out before the new file is built, and the added GUIDs are appended
  // after it in order.
  Bytes body(list.Body(data).begin(), list.Body(data).end());
  for (const Guid& name : added) {
    body.insert(body.end(), name.bytes.begin(), name.bytes.end());
  }
  // Everything before the RAW section is kept as it is. ListSection has already required the RAW
  // section to be last, so the rebuilt section replaces the tail and nothing after it is lost.
  Bytes new_data(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(list.offset));
  Bytes raw = BuildSection(section::kTypeRaw, body);
  new_data.insert(new_data.end(), raw.begin(), raw.end());
  Bytes new_file = BuildFile(found->header.name, found->header.type, found->header.attributes,
                             new_data, header.ffs3);
  // The state byte is carried over from the existing file, so the rebuilt file keeps the state it
  // had in the volume.
  new_file[ffs::kState] = found->header.state;
  // The label is passed along for use in ResizeFile's messages.
  ResizeFile(volume, header, layout, index, new_file, "the " + what + " apriori file");
}

}  // namespace fwimage
