// SPDX-License-Identifier: Apache-2.0
// FFS files, sections and GUIDs as the library writes and reads them, against the published
// layout built byte by byte in pi_builder.h.
#include <gtest/gtest.h>

#include "fwimage/ffs_file.h"
#include "fwimage/format_error.h"
#include "fwimage/image_reader.h"
#include "fwimage/lzma_codec.h"
#include "fwimage/pi_layout.h"
#include "fwimage/peim_file.h"
#include "fwimage/section.h"
#include "fwimage/volume.h"
#include "fwimage/volume_edit.h"
#include "support/pi_builder.h"

namespace {

using fwimage::Bytes;
using fwimage::ByteView;
using fwimage::FormatError;
using test::G;

// Only the first three fields (4, 2 and 2 bytes) are stored reversed and the last eight bytes stay
// in text order, so 3914 is stored as 14 39 while 9D6E stays 9D 6E. Text() prints uppercase, and
// FromText() accepts lowercase.
TEST(FwGuid, StoresTheFirstThreeFieldsLittleEndian) {
  fwimage::Guid lzma = G("EE4E5898-3914-4259-9D6E-DC7BD79403CF");
  std::array<uint8_t, 16> stored = {0x98, 0x58, 0x4e, 0xee, 0x14, 0x39, 0x59, 0x42,
                                    0x9d, 0x6e, 0xdc, 0x7b, 0xd7, 0x94, 0x03, 0xcf};
  EXPECT_EQ(lzma.bytes, stored);
  EXPECT_EQ(lzma.Text(), "EE4E5898-3914-4259-9D6E-DC7BD79403CF");
  EXPECT_EQ(fwimage::Guid::FromText("ee4e5898-3914-4259-9d6e-dc7bd79403cf"), lzma);
  // The four inputs are a text one digit short, an underscore in place of the first dash, a
  // non-hex first digit and an empty text; FromText must refuse each of them.
  for (const char* bad :
       {"EE4E5898-3914-4259-9D6E-DC7BD79403C", "EE4E5898_3914-4259-9D6E-DC7BD79403CF",
        "GE4E5898-3914-4259-9D6E-DC7BD79403CF", ""}) {
    EXPECT_FALSE(fwimage::Guid::FromText(bad)) << bad;
  }
}

TEST(FfsFile, BuiltFileMatchesThePublishedHeader) {
  fwimage::Guid name = G("5AC4B368-CADB-4D6F-B5F3-418032A85FBB");
  Bytes data = {1, 2, 3, 4, 5, 0xfe, 0x80};
  // Positive-logic state 0x07 as a file stands alone; the inserter stores it per polarity.
  EXPECT_EQ(fwimage::BuildFile(name, 0x06, 0x40, data, false),
            test::File(name, 0x06, data, 0x40, /*polarity=*/false));
  EXPECT_EQ(fwimage::BuildFile(name, 0x02, 0x00, data, false),
            test::File(name, 0x02, data, 0x00, false));
}

// In the 24-byte header, 0x10 holds the header checksum, 0x11 the data checksum and 0x17 the
// state. Each byte is changed and then restored, so that only one fault is present at a time.
TEST(FfsFile, ChecksumsOffByOneAreSeen) {
  fwimage::Guid name = G("5AC4B368-CADB-4D6F-B5F3-418032A85FBB");
  Bytes file = test::File(name, 0x06, {9, 8, 7}, 0x40);
  fwimage::FileHeader h = fwimage::ReadFileHeader(file);
  EXPECT_TRUE(fwimage::HeaderChecksumOk(file, h));
  EXPECT_TRUE(fwimage::DataChecksumOk(file, h));
  // The state byte and the data checksum are outside the header sum.
  file[0x17] ^= 0xff;
  EXPECT_TRUE(fwimage::HeaderChecksumOk(file, h));
  file[0x10] += 1;
  EXPECT_FALSE(fwimage::HeaderChecksumOk(file, h));
  // Undo the header change so that the next check sees only the data checksum fault.
  file[0x10] -= 1;
  file[0x11] += 1;
  EXPECT_FALSE(fwimage::DataChecksumOk(file, h));
  // Without attribute 0x40 the data checksum byte holds a fixed value rather than a sum, so the
  // 0xab written here must be refused.
  Bytes fixed = test::File(name, 0x06, {9, 8, 7}, 0x00);
  fixed[0x11] = 0xab;
  EXPECT_FALSE(fwimage::DataChecksumOk(fixed, fwimage::ReadFileHeader(fixed)));
}

TEST(FfsFile, DataAlignmentCodes) {
  // Each case is checked both ways: from attributes to alignment and from alignment back to
  // attributes. Bit 0x02 raises the range, so 0x02 is 128 KiB and 0x3a is 16 MiB.
  struct Case {
    uint8_t attributes;
    uint64_t alignment;
  } cases[] = {{0x00, 1},    {0x08, 16},    {0x10, 128},       {0x18, 512},
               {0x28, 4096}, {0x38, 65536}, {0x02, 128 << 10}, {0x3a, 16 << 20}};
  for (const Case& c : cases) {
    EXPECT_EQ(fwimage::DataAlignment(c.attributes), c.alignment) << int(c.attributes);
    EXPECT_EQ(fwimage::DataAlignmentAttributes(c.alignment), c.attributes) << c.alignment;
  }
  // An alignment that has no code of its own rounds up to the next one: 32 falls between 16 and
  // 128, so it gets 0x10.
  EXPECT_EQ(fwimage::DataAlignmentAttributes(32), 0x10);  // 128 is the least above 32
}

TEST(Sections, ExtendedSizeAndFourByteAlignment) {
  // A 6-byte section, 2 bytes of alignment, then one whose size is in the extended field.
  Bytes stream = test::Stream({test::Section(0x1b, {0x06, 0x08}),
                               {0xff, 0xff, 0xff, 0x19, 12, 0, 0, 0, 0xa, 0xb, 0xc, 0xd}});
  // The first section is 4 header bytes plus 2 body bytes, ending at 6, so padding moves the
  // second one to 8. A 24-bit size of 0xffffff sends the reader to the 32-bit size at header bytes
  // 4 to 7, which is 12, giving a header of 8 and a body of 4.
  std::vector<fwimage::SectionEntry> s = fwimage::ReadSections(stream, fwimage::Damage::Stop());
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].type, 0x1b);
  EXPECT_EQ(s[0].size, 6u);
  EXPECT_EQ(s[1].offset, 8u);
  EXPECT_EQ(s[1].size, 12u);
  EXPECT_EQ(s[1].header_size, 8u);
  EXPECT_EQ(s[1].Body(stream)[0], 0xa);
}

// The image is filled with 0xcc, and the test helper stamps headers carrying the given section
// alignment.
Bytes Pe32(uint32_t section_alignment, size_t size = 0x240) {
  Bytes pe(size, 0xcc);
  test::StampPe32Headers(pe, section_alignment);
  return pe;
}

struct Walked {
  uint8_t type;
  // This offset is the one that alignment checks use, because the data starts 24 bytes after the
  // file header begins.
  size_t body;  // from the file data's start
  Bytes bytes;
};

// The walker reads only 4-byte headers (a 24-bit size, then the type), and it starts after the
// 24-byte file header. For example, a 6-byte section at 24 puts the next one at (24+6+3)/4*4 = 32.
std::vector<Walked> WalkFileSections(const Bytes& file) {
  std::vector<Walked> out;
  size_t at = 24;
  while (at < file.size()) {
    size_t size = file[at] | file[at + 1] << 8 | file[at + 2] << 16;
    out.push_back(
        {file[at + 3], at + 4 - 24, Bytes(file.begin() + at + 4, file.begin() + at + size)});
    at = (at + size + 3) / 4 * 4;
  }
  return out;
}

TEST(PeimFile, SectionsDepexPe32AlignedUiAndVersion) {
  fwimage::PeimParts parts{
      G("5AC4B368-CADB-4D6F-B5F3-418032A85FBB"), "EarlyIoInit", Pe32(32), {}, "1.0"};
  Bytes file = fwimage::BuildPeimFile(parts);
  EXPECT_EQ(file[0x12], 0x06);
  EXPECT_EQ(file[0x13], 0x10);  // data aligned on 128, no data checksum
  EXPECT_EQ(file[0x11], 0xaa);  // so that relocating the image in place keeps the file valid
  std::vector<Walked> s = WalkFileSections(file);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].type, 0x1b);
  EXPECT_EQ(s[0].bytes, (Bytes{0x06, 0x08}));  // TRUE END
  // The raw section at index 1 is padding, which places the PE32 body that follows on the image's
  // 32-byte section alignment.
  EXPECT_EQ(s[1].type, 0x19);
  EXPECT_EQ(s[2].type, 0x10);
  EXPECT_EQ(s[2].bytes, parts.pe32);
  EXPECT_EQ(s[2].body % 32, 0u);
  EXPECT_EQ(s[3].type, 0x15);
  EXPECT_EQ(test::Section(0x15, s[3].bytes), test::Ui("EarlyIoInit"));
  EXPECT_EQ(s[4].type, 0x14);
  // This is a 16-bit build number of 0, followed by "1.0" in UTF-16 with a terminating zero.
  EXPECT_EQ(s[4].bytes, (Bytes{0, 0, '1', 0, '.', 0, '0', 0, 0, 0}));
  fwimage::FileHeader h = fwimage::ReadFileHeader(file);
  EXPECT_EQ(h.size, file.size());
  EXPECT_TRUE(fwimage::HeaderChecksumOk(file, h));
  EXPECT_TRUE(fwimage::DataChecksumOk(file, h));
}

TEST(PeimFile, DepexOfPpisAndLargerAlignment) {
  fwimage::Guid memory = G("F894643D-C449-42D1-8EA8-85BDD8C65BDE");
  fwimage::Guid pcd = G("06E81C58-4AD7-44BC-8390-F10265F72480");
  // The expected depex is PUSH GUID, PUSH GUID, AND, END, using the published opcodes 0x02, 0x03
  // and 0x08.
  Bytes expression = {0x02};
  expression.insert(expression.end(), memory.bytes.begin(), memory.bytes.end());
  expression.push_back(0x02);
  expression.insert(expression.end(), pcd.bytes.begin(), pcd.bytes.end());
  expression.push_back(0x03);
  expression.push_back(0x08);
  Bytes file = fwimage::BuildPeimFile(
      {G("5AC4B368-CADB-4D6F-B5F3-418032A85FBB"), "Test", Pe32(4096), {memory, pcd}, std::nullopt});
  std::vector<Walked> s = WalkFileSections(file);
  // With no version given, the file has four sections and no version section.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].bytes, expression);
  EXPECT_EQ(s[2].body % 4096, 0u);
  // The mask keeps the alignment bits only; 0x28 is the 4096 code from DataAlignmentCodes.
  EXPECT_EQ(file[0x13] & 0x3a, 0x28);  // 4 KiB
  // A buffer of zeros carries no PE32 headers, so BuildPeimFile must throw.
  EXPECT_THROW(
      fwimage::BuildPeimFile(
          {G("5AC4B368-CADB-4D6F-B5F3-418032A85FBB"), "x", Bytes(0x100, 0), {}, std::nullopt}),
      FormatError);
}

// Wherever the free space starts, the PE32 image lands on its alignment from the volume start.
TEST(PeimFile, ImageAlignedInTheVolumeWhereverTheFileLands) {
  Bytes peim = fwimage::BuildPeimFile(
      {G("5AC4B368-CADB-4D6F-B5F3-418032A85FBB"), "EarlyIoInit", Pe32(32), {}, std::nullopt});
  // Each step lengthens the file in front by 8 bytes, which moves where free space begins across
  // 16 positions.
  for (size_t filler = 0; filler < 16; ++filler) {
    Bytes before =
        test::File(G("11111111-2222-3333-4444-555555555555"), 0x01, Bytes(8 * filler, 0x5a));
    Bytes volume = test::Volume(G("6938079B-B503-4E3D-9D24-B28337A25806"), 0x1000, {before});
    fwimage::VolumeHeader header = *fwimage::ReadVolumeHeader(volume, fwimage::Damage::Stop());
    fwimage::VolumeFiles layout = fwimage::ReadVolumeFiles(volume, header, fwimage::Damage::Stop());
    fwimage::AppendFiles(volume, header, layout, {peim});
    // The layout is read again, because the one read before AppendFiles no longer matches the
    // volume.
    layout = fwimage::ReadVolumeFiles(volume, header, fwimage::Damage::Stop());
    const fwimage::FileEntry& last = layout.files.back();
    ASSERT_EQ(last.header.name, G("5AC4B368-CADB-4D6F-B5F3-418032A85FBB"));
    EXPECT_EQ(last.offset % 8, 0u);
    EXPECT_TRUE(last.header_ok && last.data_ok);
    EXPECT_EQ(volume[last.offset + 0x17], 0xf8);  // valid, polarity 1
    std::vector<Walked> s = WalkFileSections(
        Bytes(volume.begin() + last.offset, volume.begin() + last.offset + last.header.size));
    // The alignment is measured from the volume start: file offset + 24-byte header + body offset
    // within the data.
    EXPECT_EQ((last.offset + 24 + s[2].body) % 32, 0u) << "filler " << filler;
    // Index 0 is the filler file and the last is the PEIM, so any file between them must be a pad
    // file.
    for (size_t i = 1; i + 1 < layout.files.size(); ++i) {
      EXPECT_EQ(layout.files[i].header.type, 0xf0);  // only pad files between
    }
  }
}

TEST(Lzma, EncodedHeaderCarriesTheRealSizeAndTheOriginalProperties) {
  Bytes data(100000);
  for (size_t i = 0; i < data.size(); ++i) {
    // This pattern repeats values, so it compresses well.
    data[i] = static_cast<uint8_t>(i * 7 / 13);
  }
  Bytes like = test::LzmaAlone(Bytes(10, 1));
  // Bytes 1 to 4 of an LZMA-alone header hold the dictionary size little-endian; 00 00 10 00 is
  // 0x100000.
  like[1] = 0x00;  // dictionary 1 MiB
  like[2] = 0x00;
  like[3] = 0x10;
  like[4] = 0x00;
  Bytes packed = fwimage::LzmaCompress(data, like);
  EXPECT_EQ(packed[0], like[0]);
  // The properties byte and the dictionary size are copied from `like`, while the 64-bit size at
  // offset 5 is the real input length.
  EXPECT_EQ(fwimage::Le32(packed, 1), 0x100000u);
  EXPECT_EQ(fwimage::Le64(packed, 5), data.size());
  EXPECT_EQ(fwimage::LzmaDecompress(packed, data.size()), data);
  // A cap one byte below the stated size must be refused.
  EXPECT_THROW(fwimage::LzmaDecompress(packed, data.size() - 1), FormatError);
  // Unknown size in the header: the cap stops the decoder once it is passed.
  EXPECT_THROW(fwimage::LzmaDecompress(test::LzmaAlone(data), data.size() - 1), FormatError);
  EXPECT_EQ(fwimage::LzmaDecompress(test::LzmaAlone(data), data.size()), data);
  Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
  // Data cut to half its length must fail rather than return short output.
  EXPECT_THROW(fwimage::LzmaDecompress(cut, data.size()), FormatError);
}

}  // namespace

// Codes from the published FFS tables (EFI_FV_FILETYPE_*, EFI_SECTION_*), with the names the
// listing shows; a code the tables do not hold is shown as its number.
TEST(FfsTypes, PublishedCodesAndTheirNames) {
  struct Case {
    uint8_t code;
    const char* file;
    const char* section;
  };
  const Case cases[] = {
      {0x01, "raw", "compression"},
      {0x02, "freeform", "GUID-defined"},
      {0x06, "PEIM", "0x06"},
      {0x0b, "FV image", "0x0b"},
      {0x0f, "MM core standalone", "0x0f"},
      {0x10, "0x10", "PE32"},
      {0x15, "0x15", "user interface"},
      {0x17, "0x17", "FV image"},
      {0x19, "0x19", "raw"},
      {0x1a, "0x1a", "0x1a"},
      {0x1b, "0x1b", "PEI dependency"},
      {0xf0, "pad", "0xf0"},
  };
  for (const Case& c : cases) {
    // One code names different things as a file type and as a section type, so both lookups are
    // checked. A code that a table does not name comes back as 0x followed by two hex digits.
    EXPECT_EQ(fwimage::FileTypeName(c.code), c.file) << int{c.code};
    EXPECT_EQ(fwimage::SectionTypeName(c.code), c.section) << int{c.code};
  }
  EXPECT_EQ(fwimage::ffs::kTypePeim, 0x06);
  EXPECT_EQ(fwimage::ffs::kTypeFirmwareVolumeImage, 0x0b);
  EXPECT_EQ(fwimage::ffs::kTypePad, 0xf0);
  EXPECT_EQ(fwimage::section::kTypePe32, 0x10);
  EXPECT_EQ(fwimage::section::kTypeGuidDefined, 0x02);
  EXPECT_EQ(fwimage::section::kTypePeiDepex, 0x1b);
}
