// SPDX-License-Identifier: Apache-2.0
// What the reader marks that no single header shows, and how far it reads past damage: a volume
// padded to its flash size, two live files of one name, a volume inside another's free space,
// a volume off the alignment it declares, a pad file holding data, file headers and variables
// it cannot read (and the walk going on after them), an LZMA size too small, and Debian's
// AArch64 variable images as UEFIExtract reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fwimage/executable_check.h"
#include "fwimage/file_io.h"
#include "fwimage/format_error.h"
#include "fwimage/image_checks.h"
#include "fwimage/image_reader.h"
#include "fwimage/insert.h"
#include "fwimage/lzma_codec.h"
#include "support/nvram_builder.h"
#include "support/pi_builder.h"

namespace {

using fwimage::Bytes;
using test::G;
using test::Put;

const char* kVolume = "0A000000-0000-0000-0000-000000000000";
const char* kInner = "0B000000-0000-0000-0000-000000000000";
const char* kFirst = "0E000000-0000-0000-0000-000000000001";
const char* kSecond = "0E000000-0000-0000-0000-000000000002";
const char* kThird = "0E000000-0000-0000-0000-000000000003";

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

std::vector<std::string> Names(const fwimage::VolumeNode& volume) {
  std::vector<std::string> names;
  for (const fwimage::FileNode& f : volume.files) {
    names.push_back(f.entry.header.name.Text());
  }
  return names;
}

// A volume of `length` whose block map says `blocks` (one block), its checksum set right.
Bytes WithBlocks(Bytes volume, uint32_t blocks) {
  Put(volume, 0x3C, blocks, 4);
  test::FixVolumeChecksum(volume, 0);
  return volume;
}

// A volume's header says 0x2000 and its block map 0x8000; what follows decides which holds.
TEST(ImageMarks, PaddingAfterAVolumeIsNotPartOfIt) {
  const Bytes volume =
      WithBlocks(test::Volume(G(kVolume), 0x2000, {test::Module(kFirst, 0x06, "First")}), 0x8000);
  struct Case {
    const char* what;
    uint8_t fill;  // of the 0x6000 bytes after the header's length
    uint64_t length;
    std::vector<std::string> faults;
  } cases[] = {
      // Not the volume's erased byte (0xFF): padding to the flash size, as Debian's AAVMF has.
      {"zeros", 0x00, 0x2000, {}},
      // Erased bytes could be the volume's free space: the block map's end is the image's.
      {"erased",
       0xFF,
       0x8000,
       {"volume length 0x2000 disagrees with its block map, which covers 0x8000; read as "
        "0x8000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = volume;
    image.resize(0x8000, c.fill);
    fwimage::ImageTree tree = fwimage::ReadImage(image, {});
    ASSERT_EQ(tree.volumes.size(), 1u);
    EXPECT_EQ(tree.volumes[0].header.length, c.length);
    EXPECT_EQ(tree.volumes[0].faults, c.faults);
    EXPECT_EQ(tree.Faults(), static_cast<int>(c.faults.size()));
    ASSERT_EQ(tree.padding.size(), c.length == 0x2000 ? 1u : 0u);
    if (c.length == 0x2000) {
      EXPECT_EQ(tree.padding[0].offset, 0x2000u);
      EXPECT_EQ(tree.padding[0].size, 0x6000u);
      EXPECT_TRUE(tree.padding[0].empty);
    }
  }
}

// The last volume's header says 0x800 and its block map 0x1000, where the image ends: the
// blocks' length is read, whether the volume starts the image or follows another.
TEST(ImageMarks, ALastVolumeTooShortIsReadToItsBlocks) {
  Bytes last = test::Volume(G(kVolume), 0x1000, {test::Module(kFirst, 0x06, "First")});
  Put(last, 0x20, 0x800, 8);
  test::FixVolumeChecksum(last);
  Bytes after = test::Volume(G("0A000000-0000-0000-0000-000000000002"), 0x1000, {});
  after.insert(after.end(), last.begin(), last.end());
  for (const Bytes& image : {last, after}) {
    SCOPED_TRACE(image.size());
    fwimage::ImageTree tree = fwimage::ReadImage(image, {});
    const fwimage::VolumeNode& volume = tree.volumes.back();
    EXPECT_EQ(volume.offset, image.size() - 0x1000);
    EXPECT_EQ(volume.header.length, 0x1000u);
    EXPECT_EQ(volume.faults,
              std::vector<std::string>{"volume length 0x800 disagrees with its block map, which "
                                       "covers 0x1000; read as 0x1000"});
    EXPECT_EQ(tree.Faults(), 1);
    EXPECT_TRUE(tree.padding.empty());
    ASSERT_EQ(volume.files.size(), 1u);
  }
}

// Debian's AArch64 variable images: the header says 0xC0000, the block map 0x100 blocks of
// 0x40000, and the file is zeros to 64 MiB. UEFIExtract reads a 0xC0000 NVRAM volume (its store
// at 0x48, its fault-tolerant write block at 0x40000) and 0x3F40000 bytes of empty padding.
TEST(ImageMarks, DebiansAarch64VariableImagesAreClean) {
  struct Image {
    const char* path;
    uint64_t free;  // UEFIExtract's free space in the store
  } images[] = {{"/usr/share/AAVMF/AAVMF_VARS.ms.fd", 0x3D9C8},
                {"/usr/share/AAVMF/AAVMF_VARS.snakeoil.fd", 0x3E90C}};
  for (const auto& [path, free] : images) {
    SCOPED_TRACE(path);
    if (!std::filesystem::exists(path)) {
      GTEST_SKIP() << path << " is missing (Debian package qemu-efi-aarch64)";
    }
    Bytes image = fwimage::ReadWholeFile(path);
    fwimage::ImageTree tree = fwimage::ReadImage(image, {});
    fwimage::MarkMismatches(tree);
    EXPECT_EQ(tree.Faults(), 0) << fwimage::FirstDamage(tree).value_or("");
    ASSERT_EQ(tree.volumes.size(), 1u);
    EXPECT_EQ(tree.volumes[0].header.length, 0xC0000u);
    ASSERT_TRUE(tree.volumes[0].store);
    const fwimage::VariableStore& store = *tree.volumes[0].store;
    EXPECT_EQ(store.FreeSpace(), free);
    ASSERT_TRUE(store.ftw);
    EXPECT_EQ(store.ftw->offset, 0x40000u);
    EXPECT_TRUE(store.ftw->crc_ok);
    EXPECT_EQ(store.ftw->crc, 0x86C6E75Bu);  // as the image stores it
    EXPECT_TRUE(store.ftw->valid);
    EXPECT_EQ(store.ftw->write, "none");
    ASSERT_EQ(tree.padding.size(), 1u);
    EXPECT_EQ(tree.padding[0].offset, 0xC0000u);
    EXPECT_EQ(tree.padding[0].size, 0x3F40000u);
    EXPECT_TRUE(tree.padding[0].empty);
    // One byte of the block's header changed: its CRC32 no longer holds.
    image[0x40000 + 0x1C] ^= 0x01;
    fwimage::ImageTree changed = fwimage::ReadImage(image, {});
    // CRC32 (zlib's) of the changed header with the CRC field and both state bits erased.
    EXPECT_EQ(fwimage::FirstDamage(changed).value_or(""),
              "volume at 0x0: fault-tolerant write block at 0x40000: its CRC32 0x86c6e75b is "
              "wrong (the header's is 0x3e7a803e)");
    EXPECT_FALSE(changed.volumes[0].store->ftw->crc_ok);
  }
}

// The file-level marks: each table row one volume, the faults on its files in order.
TEST(ImageMarks, FilesTheFoundationWouldMisread) {
  const Bytes first = test::Module(kFirst, 0x06, "First");
  Bytes deleted = first;
  deleted[0x17] = static_cast<uint8_t>(~0x17);  // deleted (erase polarity 1)
  Bytes pad_with_data = test::Pad(0x28);
  pad_with_data[24 + 5] = 0x00;  // its data checksum is the fixed 0xAA
  struct Case {
    const char* what;
    std::vector<Bytes> files;
    std::vector<std::string> file_faults;  // of the last file
    std::vector<std::string> volume_faults;
  } cases[] = {
      {"two live files of one name",
       {first, test::Module(kSecond, 0x06, "S"), first},
       {std::string("a second live file named ") + kFirst + " in its volume (the first at 0x60)"},
       {}},
      {"the first deleted", {deleted, first}, {}, {}},
      {"a pad file holding data",
       {first, pad_with_data},
       {},
       {"pad file at 0x90 holds data at 0xad"}},
      {"a pad file holding erased bytes", {first, test::Pad(0x28)}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fwimage::ImageTree tree = fwimage::ReadImage(test::Volume(G(kVolume), 0x1000, c.files), {});
    EXPECT_EQ(tree.volumes[0].files.back().faults, c.file_faults);
    EXPECT_EQ(tree.volumes[0].faults, c.volume_faults);
    EXPECT_EQ(tree.damage, static_cast<int>(c.file_faults.size() + c.volume_faults.size()));
  }
  // Insert refuses what the listing marks, --any-machine or not.
  Bytes two = test::Volume(G(kVolume), 0x1000, {first, first});
  fwimage::InsertRequest request{G(kVolume), {test::Module(kThird, 0x06, "T")}, false};
  request.any_machine = true;
  try {
    fwimage::InsertFiles(two, request, {});
    ADD_FAILURE() << "inserted";
  } catch (const fwimage::FormatError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("file ") + kFirst + " in volume " + kVolume +
                                         ": a second live file named " + kFirst +
                                         " in its volume (the first at 0x60)");
  }
}

// A whole volume written in another's free space is listed, after the one that holds it.
TEST(ImageMarks, AVolumeInAnotherVolumesFreeSpaceIsListed) {
  Bytes image = test::Volume(G(kVolume), 0x4000, {test::Module(kFirst, 0x06, "First")});
  Bytes inner = test::Volume(G(kInner), 0x1000, {test::Module(kSecond, 0x06, "Second")});
  std::copy(inner.begin(), inner.end(), image.begin() + 0x2000);
  fwimage::ImageTree tree = fwimage::ReadImage(image, {});
  ASSERT_EQ(tree.volumes.size(), 2u);
  EXPECT_EQ(Names(tree.volumes[0]), std::vector<std::string>{kFirst});
  EXPECT_EQ(tree.volumes[1].offset, 0x2000u);
  EXPECT_EQ(Names(tree.volumes[1]), std::vector<std::string>{kSecond});
  EXPECT_EQ(tree.volumes[0].faults,
            (std::vector<std::string>{"volume has data at 0x2000 in its free space",
                                      "a volume at 0x2000 of the image lies in its free space; "
                                      "listed after it"}));
  EXPECT_TRUE(tree.volumes[1].faults.empty());
  EXPECT_TRUE(tree.padding.empty());
}

// A volume's attributes declare its own alignment (2 to the power of bits 20:16); its place
// must give it that: at the top level its offset in the image (and the image's size, as flash
// ends on a power of two), in an FV-image section where the file and the section put it.
TEST(ImageMarks, AVolumeOffTheAlignmentItDeclares) {
  auto declaring = [](uint8_t log2) {
    Bytes v = test::Volume(G(kInner), 0x1000, {});
    v[0x2E] = static_cast<uint8_t>((v[0x2E] & 0xE0) | log2);
    test::FixVolumeChecksum(v, 0);
    return v;
  };
  struct Case {
    const char* what;
    Bytes image;
    std::string fault;  // on the last volume listed
  } cases[] = {
      {"at 0x1000 declaring 0x1000", Join({Bytes(0x1000, 0xFF), declaring(12)}), ""},
      {"at 0x1000 declaring 64 KiB", Join({Bytes(0x1000, 0xFF), declaring(16)}),
       "volume alignment 0x10000 is more than its place gives it (0x1000)"},
      // The image is 0x3000 bytes: at offset 0 only 0x1000 is given.
      {"at 0 of a 0x3000-byte image, declaring 0x2000", Join({declaring(13), Bytes(0x2000, 0xFF)}),
       "volume alignment 0x2000 is more than its place gives it (0x1000)"},
      // The file's data at 0x60 + 24, the section's body 4 bytes on: 0x7C, on 4 bytes.
      {"in an FV-image section at 0x7c declaring 16",
       test::Volume(G(kVolume), 0x2000,
                    {test::File(G(kFirst), 0x0B, test::Section(0x17, declaring(4)))}),
       "volume alignment 0x10 is more than its place gives it (0x4)"},
      {"in an FV-image section at 0x7c declaring 4",
       test::Volume(G(kVolume), 0x2000,
                    {test::File(G(kFirst), 0x0B, test::Section(0x17, declaring(2)))}),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fwimage::ImageTree tree = fwimage::ReadImage(c.image, {});
    fwimage::MarkMismatches(tree);
    std::vector<fwimage::PlacedVolume> places = fwimage::VolumesInOrder(tree.volumes);
    const std::vector<std::string>& faults = places.back().volume->faults;
    EXPECT_EQ(faults,
              c.fault.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.fault});
    EXPECT_EQ(tree.Faults(), c.fault.empty() ? 0 : 1);
  }
}

// Past a file header that cannot be read, the walk goes on at the next valid one; what lies
// between is not read, and only the erased bytes after the last file are free.
TEST(ImageMarks, TheFileWalkGoesOnPastAHeaderItCannotRead) {
  const Bytes first = test::Module(kFirst, 0x06, "First");
  const Bytes second = test::Module(kSecond, 0x06, "Second");
  const Bytes third = test::Module(kThird, 0x06, "Third");
  const uint64_t second_at = 0x60 + fwimage::AlignUp(first.size(), 8);
  const uint64_t third_at = second_at + fwimage::AlignUp(second.size(), 8);
  const uint64_t end = third_at + fwimage::AlignUp(third.size(), 8);
  const std::string at = fwimage::HexText(second_at);
  struct Case {
    const char* what;
    uint64_t damaged;  // the file whose 24-bit size is set
    uint32_t size;
    std::string fault;
    std::vector<std::string> files;
    fwimage::Span unread;
  } cases[] = {
      {"size zero",
       second_at,
       0,
       "file at " + at + ": file " + kSecond + ": size 0x0 is smaller than its header",
       {kFirst, kThird},
       {second_at, third_at - second_at}},
      {"size past the volume",
       second_at,
       0x800000,
       "file at " + at + ": file " + kSecond + ": size 0x800000 runs past the end of its volume (" +
           fwimage::HexText(0x1000 - second_at) + " bytes left)",
       {kFirst, kThird},
       {second_at, third_at - second_at}},
      // Nothing valid follows the last: the span runs to its last byte that is not erased.
      {"the last file's size zero",
       third_at,
       0,
       "file at " + fwimage::HexText(third_at) + ": file " + kThird +
           ": size 0x0 is smaller than its header",
       {kFirst, kSecond},
       {third_at, end - third_at}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes volume = test::Volume(G(kVolume), 0x1000, {first, second, third});
    Put(volume, c.damaged + 0x14, c.size, 3);
    fwimage::ImageTree tree = fwimage::ReadImage(volume, {});
    const fwimage::VolumeNode& v = tree.volumes[0];
    EXPECT_EQ(v.faults, std::vector<std::string>{c.fault});
    EXPECT_EQ(Names(v), c.files);
    ASSERT_EQ(v.layout.unread.size(), 1u);
    EXPECT_EQ(v.layout.unread[0].offset, c.unread.offset);
    EXPECT_EQ(v.layout.unread[0].size, c.unread.size);
    EXPECT_EQ(v.layout.FreeSpace(v.header), 0x1000 - end);
  }
}

// An LZMA header whose size is smaller than the data: the data is intact, the size wrong.
TEST(ImageMarks, AnLzmaSizeTooSmallIsSaidSo) {
  Bytes data(0x300, 0);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 7);
  }
  Bytes stream = test::LzmaAlone(data);  // liblzma's: size unknown, an end marker
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(fwimage::LzmaDecompress(stream, 1 << 20), data);
  for (uint64_t size : {0x2FFu, 0x100u}) {
    SCOPED_TRACE(size);
    Bytes sized = stream;
    Put(sized, 5, size, 8);
    try {
      fwimage::LzmaDecompress(sized, 1 << 20);
      ADD_FAILURE() << "decoded";
    } catch (const fwimage::FormatError& e) {
      EXPECT_EQ(std::string(e.what()), "LZMA header gives size " + fwimage::HexText(size) +
                                           " but the data decodes to 0x300 bytes");
    }
  }
}

// An FFS3 volume whose signature is broken is a fault, as an FFS2 one is.
TEST(ImageMarks, ABrokenSignatureIsAFaultInEitherFileSystem) {
  for (const char* file_system :
       {"8C8CE578-8A3D-4F1C-9935-896185C32DD3", "5473C07A-3DCB-4DCA-BD6F-1E9689E7349A"}) {
    SCOPED_TRACE(file_system);
    Bytes broken = test::Volume(G(kVolume), 0x1000, {});
    G(file_system).Store(&broken[0x10]);
    broken[0x28] = 'x';  // "_FVH" no more
    fwimage::ImageTree tree =
        fwimage::ReadImage(Join({broken, test::Volume(G(kInner), 0x1000, {})}), {});
    EXPECT_EQ(fwimage::FirstDamage(tree).value_or(""),
              "volume at 0x0: no firmware volume signature (_FVH) where the header of an FFS "
              "volume stands");
    EXPECT_EQ(tree.damage, 1);
  }
}

// The executable check goes into GUID-defined sections that need no processing, as deep as the
// limits allow, and not into those that need a codec.
TEST(ImageMarks, TheExecutableCheckGoesIntoPlainGuidedSections) {
  Bytes pe(0x200, 0x90);
  test::StampPe32Headers(pe, 32);
  Put(pe, 0x84, 0x8664, 2);  // x64
  auto guided = [](const Bytes& data, uint16_t attributes) {
    Bytes body(20, 0);
    G("0D0D0D0D-0000-0000-0000-000000000001").Store(body.data());
    Put(body, 16, 0x18, 2);  // DataOffset: the common header and these 20 bytes
    Put(body, 18, attributes, 2);
    body.insert(body.end(), data.begin(), data.end());
    return test::Section(0x02, body);
  };
  Bytes pe32 = test::Section(0x10, pe);
  EXPECT_EQ(fwimage::CheckExecutableSections(guided(guided(pe32, 0), 0), false),
            std::vector<uint16_t>{0x8664});
  EXPECT_TRUE(fwimage::CheckExecutableSections(guided(pe32, 1), false).empty());
  Bytes broken = pe32;
  broken[4] = 'X';  // no MZ
  EXPECT_THROW(fwimage::CheckExecutableSections(guided(broken, 0), false), fwimage::FormatError);
  // Nine GUID-defined sections around it: one more than the limits' eight levels.
  Bytes deep = pe32;
  for (int i = 0; i < 9; ++i) {
    deep = guided(deep, 0);
  }
  try {
    fwimage::CheckExecutableSections(deep, false);
    ADD_FAILURE() << "walked";
  } catch (const fwimage::FormatError& e) {
    EXPECT_EQ(std::string(e.what()), "sections nest deeper than 8 levels");
  }
}

// The file-state byte's corners: bit 7, reserved, is flagged as bit 6 is; a file both deleted
// and header-invalid reads as its highest bit says.
TEST(ImageMarks, StateBitsAtTheTop) {
  struct Case {
    uint8_t bits;
    fwimage::FileState state;
    std::string fault;
  } cases[] = {
      {0x47, fwimage::FileState::kDataValid, "reserved bits 0x40 set"},
      {0x87, fwimage::FileState::kDataValid, "reserved bits 0x80 set"},
      {0x37, fwimage::FileState::kHeaderInvalid, ""},
      {0x1F, fwimage::FileState::kDeleted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bits));
    EXPECT_EQ(fwimage::StateOf(c.bits), c.state);
    EXPECT_EQ(fwimage::StateFault(c.bits), c.fault);
  }
}

}  // namespace
