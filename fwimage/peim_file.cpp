// SPDX-License-Identifier: Apache-2.0
#include "fwimage/peim_file.h"

#include "fwimage/ffs_file.h"
#include "fwimage/pi_layout.h"
#include "fwimage/section.h"

namespace fwimage {

using namespace pe;

uint32_t Pe32SectionAlignment(ByteView pe32) {
  if (pe32.size() < 2 || pe32[0] != 'M' || pe32[1] != 'Z') {
    throw FormatError("not a PE32 image: no MZ header");
  }
  // A buffer too short to hold the e_lfanew field uses its own size as the PE offset, which then
  // fails the bounds test below.
  uint64_t pe = pe32.size() >= kPeOffsetField + 4 ? Le32(pe32, kPeOffsetField) : pe32.size();
  uint64_t alignment_at = pe + kOptionalHeader + kOptSectionAlignment;
  if (alignment_at + 4 > pe32.size() || Le32(pe32, pe) != kPeSignature) {
    throw FormatError("not a PE32 image: no PE header within it");
  }
  uint16_t magic = Le16(pe32, pe + kOptionalHeader);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) {
    throw FormatError("not a PE32 image: optional header magic " + HexText(magic, 4));
  }
  uint32_t alignment = Le32(pe32, alignment_at);
  // Zero, or a value with more than one bit set, is rejected. For example, 0x1000 passes, but
  // 0x1800 fails because 0x1800 & 0x17FF is 0x1000.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    throw FormatError("PE32 section alignment " + HexText(alignment) + " is not a power of two");
  }
  return alignment;
}

Bytes DepexExpression(const std::vector<Guid>& ppis) {
  Bytes expression;
  if (ppis.empty()) {
    expression.push_back(depex::kTrue);
  }
  // Each GUID after the first is followed by AND, so PPIs a, b, c give PUSH a PUSH b AND PUSH c
  // AND END, the postfix form of a AND b AND c.
  for (size_t i = 0; i < ppis.size(); ++i) {
    expression.push_back(depex::kPush);
    expression.insert(expression.end(), ppis[i].bytes.begin(), ppis[i].bytes.end());
    if (i > 0) {
      expression.push_back(depex::kAnd);
    }
  }
  expression.push_back(depex::kEnd);
  return expression;
}

Bytes BuildPeimFile(const PeimParts& parts) {
  uint64_t alignment = Pe32SectionAlignment(parts.pe32);
  Bytes data;
  AppendSection(data, BuildSection(section::kTypePeiDepex, DepexExpression(parts.depex)));
  data.resize(AlignUp(data.size(), section::kAlignment), 0);
  Bytes pe32_section = BuildSection(section::kTypePe32, parts.pe32);
  // This is the PE32 section's own header length, 4 or 8 bytes, which is how far past the
  // section's start the image's first byte lies.
  uint64_t pe32_header = pe32_section.size() - parts.pe32.size();
  // No data checksum (the fixed 0xAA): the PEI foundation applies a PE32's relocations in
  // place when the volume has been copied to RAM, which would break the sum, and its file
  // search stops at a file whose data checksum fails.
  uint8_t attributes = 0;
  if (alignment > section::kAlignment) {
    // The RAW section needs a header's worth of room at least.
    uint64_t image_at = AlignUp(data.size() + pe32_header, alignment);
    while (image_at - pe32_header - data.size() < section::kHeaderSize &&
           image_at != data.size() + pe32_header) {
      image_at += alignment;
    }
    uint64_t raw_size = image_at - pe32_header - data.size();
    if (raw_size != 0) {
      AppendSection(data,
                    BuildSection(section::kTypeRaw, Bytes(raw_size - section::kHeaderSize, 0)));
    }
    // Files already start 8-aligned in the volume, so only a larger alignment needs the data
    // alignment attribute.
    if (alignment > ffs::kFileAlignment) {
      attributes |= DataAlignmentAttributes(alignment);
    }
  }
  AppendSection(data, pe32_section);
  AppendSection(data, BuildSection(section::kTypeUserInterface, Utf16(parts.ui_name)));
  if (parts.version) {
    // A version section's body is a u16 build number, here 0, followed by the UTF-16 text.
    Bytes body = {0, 0};  // build number
    Bytes text = Utf16(*parts.version);
    body.insert(body.end(), text.begin(), text.end());
    AppendSection(data, BuildSection(section::kTypeVersion, body));
  }
  return BuildFile(parts.name, ffs::kTypePeim, attributes, data, false);
}

}  // namespace fwimage
