#include "fwimage/section.h"

#include "fwimage/pi_layout.h"

namespace fwimage {

std::vector<SectionEntry> ReadSections(ByteView stream) {
  std::vector<SectionEntry> sections;
  uint64_t at = 0;
  while (true) {
    at = AlignUp(at, section::kAlignment);
    if (at >= stream.size()) {
      break;
    }
    std::string where = "section at " + HexText(at);
    if (stream.size() - at < section::kHeaderSize) {
      throw FormatError(where + ": header truncated");
    }
    SectionEntry s;
    s.offset = at;
    s.type = stream[at + section::kType];
    s.size = Le24(stream, at + section::kSize);
    s.header_size = section::kHeaderSize;
    if (s.size == section::kSizeInExtendedField) {
      if (stream.size() - at < section::kLargeHeaderSize) {
        throw FormatError(where + ": extended header truncated");
      }
      s.size = Le32(stream, at + section::kExtendedSize);
      s.header_size = section::kLargeHeaderSize;
    }
    if (s.size < s.header_size) {
      throw FormatError(where + ": size " + HexText(s.size) + " is smaller than its header");
    }
    if (s.size > stream.size() - at) {
      throw FormatError(where + ": size " + HexText(s.size) + " runs past the end (" +
                        HexText(stream.size() - at) + " bytes left)");
    }
    sections.push_back(s);
    at += s.size;
  }
  return sections;
}

GuidedSection ReadGuidedSection(ByteView stream, const SectionEntry& entry) {
  ByteView whole = entry.Whole(stream);
  std::string where = "GUID-defined section at " + HexText(entry.offset);
  if (whole.size() < entry.header_size + section::kGuidedHeaderTail) {
    throw FormatError(where + ": header truncated");
  }
  GuidedSection g;
  g.guid = Guid::At(whole, entry.header_size + section::kGuidedGuid);
  g.data_offset = Le16(whole, entry.header_size + section::kGuidedDataOffset);
  g.attributes = Le16(whole, entry.header_size + section::kGuidedAttributes);
  if (g.data_offset < entry.header_size + section::kGuidedHeaderTail ||
      g.data_offset > whole.size()) {
    throw FormatError(where + ": data offset " + HexText(g.data_offset) + " is outside it");
  }
  return g;
}

std::string ReadUcs2(ByteView text) {
  std::string ascii;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    uint16_t c = static_cast<uint16_t>(text[i] | text[i + 1] << 8);
    if (c == 0) {
      break;
    }
    ascii += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  return ascii;
}

Bytes Ucs2(const std::string& text) {
  Bytes out;
  for (unsigned char c : text) {
    out.push_back(c);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

Bytes BuildSection(uint8_t type, ByteView body) {
  bool large = body.size() + section::kHeaderSize >= section::kSizeInExtendedField;
  uint64_t header_size = large ? section::kLargeHeaderSize : section::kHeaderSize;
  uint64_t size = header_size + body.size();
  if (size > 0xFFFFFFFFu) {
    throw FormatError("a section of " + HexText(size) + " bytes is too large");
  }
  Bytes out(header_size, 0);
  PutLe(&out[section::kSize], large ? section::kSizeInExtendedField : size, 3);
  out[section::kType] = type;
  if (large) {
    PutLe(&out[section::kExtendedSize], size, 4);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes BuildGuidedSection(const Guid& guid, uint16_t attributes, ByteView header_extra,
                         ByteView data) {
  // The data offset depends on whether the common header is the extended one.
  for (uint64_t common : {section::kHeaderSize, section::kLargeHeaderSize}) {
    uint64_t data_offset = common + section::kGuidedHeaderTail + header_extra.size();
    bool large = data_offset + data.size() >= section::kSizeInExtendedField;
    if (large != (common == section::kLargeHeaderSize)) {
      continue;
    }
    if (data_offset > 0xFFFF) {
      throw FormatError("GUID-defined section header too long");
    }
    Bytes body(section::kGuidedHeaderTail, 0);
    guid.Store(&body[section::kGuidedGuid]);
    PutLe(&body[section::kGuidedDataOffset], data_offset, 2);
    PutLe(&body[section::kGuidedAttributes], attributes, 2);
    body.insert(body.end(), header_extra.begin(), header_extra.end());
    body.insert(body.end(), data.begin(), data.end());
    return BuildSection(section::kTypeGuidDefined, body);
  }
  throw FormatError("GUID-defined section size cannot be encoded");
}

void AppendSection(Bytes& stream, ByteView section) {
  stream.resize(AlignUp(stream.size(), section::kAlignment), 0);
  stream.insert(stream.end(), section.begin(), section.end());
}

}  // namespace fwimage
