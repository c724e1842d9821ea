// SPDX-License-Identifier: Apache-2.0
#include "fwimage/section.h"

#include "fwimage/pi_layout.h"

namespace fwimage {

namespace {

// Section starts are aligned to 4 from offset 0. Reaching the end after aligning stops the walk
// without error, so up to 3 trailing pad bytes are accepted. The first malformed header throws,
// and entries read before it stay in `sections`.
void ReadSectionsInto(ByteView stream, std::vector<SectionEntry>& sections) {
  uint64_t at = 0;
  while (true) {
    at = AlignUp(at, section::kAlignment);
    if (at >= stream.size()) {
      break;
    }
    std::string where = "section at " + HexText(at);
    // `at` is below the stream's size here, so this subtraction cannot wrap.
    if (stream.size() - at < section::kHeaderSize) {
      throw FormatError(where + ": header truncated");
    }
    SectionEntry s;
    s.offset = at;
    s.type = stream[at + section::kType];
    s.size = Le24(stream, at + section::kSize);
    s.header_size = section::kHeaderSize;
    // A 24-bit size of 0xFFFFFF means the real size is the u32 after the type byte, and the header
    // is 8 bytes.
    if (s.size == section::kSizeInExtendedField) {
      if (stream.size() - at < section::kLargeHeaderSize) {
        throw FormatError(where + ": extended header truncated");
      }
      s.size = Le32(stream, at + section::kExtendedSize);
      s.header_size = section::kLargeHeaderSize;
    }
    // A size below the header's would make Body's length wrap, and a size of 0 would leave `at`
    // unchanged and repeat the same section forever.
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
}

}  // namespace

// The error's text goes to `damage`, and the sections read before the bad one are still returned.
std::vector<SectionEntry> ReadSections(ByteView stream, Damage damage) {
  std::vector<SectionEntry> sections;
  try {
    ReadSectionsInto(stream, sections);
  } catch (const FormatError& e) {
    damage.Mark(e.what());
  }
  return sections;
}

GuidedSection ReadGuidedSection(ByteView stream, const SectionEntry& entry) {
  ByteView whole = entry.Whole(stream);
  std::string where = "GUID-defined section at " + HexText(entry.offset);
  // The fixed tail (GUID, DataOffset, Attributes) must fit inside the section as its size states.
  if (whole.size() < entry.header_size + section::kGuidedHeaderTail) {
    throw FormatError(where + ": header truncated");
  }
  GuidedSection g;
  g.guid = Guid::At(whole, entry.header_size + section::kGuidedGuid);
  g.data_offset = Le16(whole, entry.header_size + section::kGuidedDataOffset);
  g.attributes = Le16(whole, entry.header_size + section::kGuidedAttributes);
  // DataOffset counts from the section's start. It must lie at or past the fixed tail and not
  // beyond the section's end, and an offset equal to the size leaves empty data.
  if (g.data_offset < entry.header_size + section::kGuidedHeaderTail ||
      g.data_offset > whole.size()) {
    throw FormatError(where + ": data offset " + HexText(g.data_offset) + " is outside it");
  }
  return g;
}

namespace {

// Picks the UTF-8 length by code point range. For example, U+00E9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(Bytes& out, uint32_t unit) {
  out.push_back(static_cast<uint8_t>(unit));
  out.push_back(static_cast<uint8_t>(unit >> 8));
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string ReadUtf16(ByteView text) {
  std::string utf8;
  // Steps over whole 16-bit units only, so an odd trailing byte is ignored.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    uint32_t c = static_cast<uint32_t>(text[i] | text[i + 1] << 8);
    if (c == 0) {
      break;
    }
    // A high surrogate followed by a low one combines into one code point. For example, D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.size()) {
      uint32_t low = static_cast<uint32_t>(text[i + 2] | text[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(utf8, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (c >= 0xD800 && c < 0xE000) {
      c = kReplacement;  // a surrogate without its other half
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      c = '?';  // control characters would act on the terminal
    }
    AppendUtf8(utf8, c);
  }
  return utf8;
}

Bytes Utf16(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    uint32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 7;
    // All continuation bytes the lead byte announces must lie within the text.
    bool valid = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // `!valid` is tested first, so kLeast is indexed only when extra is 0 to 3. kLeast rejects
    // overlong forms: C0 80 decodes to 0 with one extra byte, which is below 0x80.
    if (!valid || c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) || c == 0) {
      throw FormatError("the text is not UTF-8 (byte " + std::to_string(i + 1) + ")");
    }
    if (c >= 0x10000) {
      // Splits into a surrogate pair. For example, U+1F600 becomes 0xD83D then 0xDE00.
      AppendUtf16(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendUtf16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendUtf16(out, c);
    }
    i += static_cast<size_t>(extra) + 1;
  }
  // The terminator is added only here, since an embedded 0 was rejected above and would otherwise
  // cut the text short for ReadUtf16.
  AppendUtf16(out, 0);
  return out;
}

Bytes BuildSection(uint8_t type, ByteView body) {
  // A total size reaching 0xFFFFFF needs the extended header, because that value in the 24-bit
  // field marks the extended size. For example, a body of 0xFFFFFB plus 4 is 0xFFFFFF, so the
  // header becomes 8 bytes.
  bool large = body.size() + section::kHeaderSize >= section::kSizeInExtendedField;
  uint64_t header_size = large ? section::kLargeHeaderSize : section::kHeaderSize;
  uint64_t size = header_size + body.size();
  // The extended size field is only 32 bits.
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
  // Zero bytes pad the stream to the next multiple of 4 before the section, since sections start
  // 4-aligned.
  stream.resize(AlignUp(stream.size(), section::kAlignment), 0);
  stream.insert(stream.end(), section.begin(), section.end());
}

}  // namespace fwimage
