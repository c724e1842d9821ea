// SPDX-License-Identifier: Apache-2.0
// Damaged and hostile images: each is refused with one line naming the fault, never read past
// its end, never decoded without bound.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "fwimage/apriori.h"
#include "fwimage/format_error.h"
#include "fwimage/image_reader.h"
#include "fwimage/insert.h"
#include "support/pi_builder.h"

namespace {

using fwimage::Bytes;
using fwimage::FormatError;
using test::G;

const char* kOuter = "0AAAAAAA-0000-0000-0000-000000000000";
const char* kInner = "0BBBBBBB-0000-0000-0000-000000000000";
const char* kApriori = "1B45CC0A-156A-428A-AF62-49864DA0E6E6";

// The outer volume (0x2000 bytes) holds at 0x60 the apriori file (one GUID), at 0x90 a pad file
// of 0x40 bytes (room for two more GUIDs), at 0xD0 a PEIM, then at 0x100 an FV-image file whose
// LZMA section holds the inner volume (0x400 bytes, one file).
constexpr size_t kAprioriAt = 0x60;
constexpr size_t kPadAt = 0x90;
constexpr size_t kPeimAt = 0xD0;
constexpr size_t kFvFileAt = 0x100;

Bytes InnerVolume() {
  Bytes file = test::File(G("0CCCCCCC-0000-0000-0000-000000000000"), 0x06,
                          test::Stream({test::Section(0x1b, {0x06, 0x08}), test::Ui("Inner")}));
  return test::Volume(G(kInner), 0x400, {file});
}

Bytes FvFile(const Bytes& stream) {
  return test::File(G("0DDDDDDD-0000-0000-0000-000000000000"), 0x0b, stream);
}

Bytes Image(const Bytes& fv_file_stream) {
  fwimage::Guid core = G("52C05B14-0B98-496C-BC3B-04B50211D680");
  Bytes apriori = test::File(G(kApriori), 0x02,
                             test::Section(0x19, Bytes(core.bytes.begin(), core.bytes.end())));
  Bytes pad = test::File(G("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), 0xf0, Bytes(0x28, 0xff), 0);
  Bytes peim = test::File(G("0EEEEEEE-0000-0000-0000-000000000000"), 0x06,
                          test::Stream({test::Section(0x1b, {0x06, 0x08}), test::Ui("Peim")}));
  return test::Volume(G(kOuter), 0x2000, {apriori, pad, peim, FvFile(fv_file_stream)});
}

Bytes GoodImage() {
  return Image(test::LzmaSection(test::Section(0x17, InnerVolume())));
}

Bytes NewFile(const char* name) {
  Bytes f = test::File(G(name), 0x06, test::Stream({test::Section(0x1B, {0x06, 0x08})}));
  return f;
}

std::string ReadFault(const Bytes& image, const fwimage::Limits& limits = {}) {
  try {
    fwimage::ImageTree tree = fwimage::ReadImage(image, limits);
    if (std::optional<std::string> damage = fwimage::FirstDamage(tree)) {
      return *damage;
    }
    return tree.unread ? "not read: " + std::to_string(tree.unread) : "(read)";
  } catch (const FormatError& e) {
    return e.what();
  }
}

std::string InsertFault(const Bytes& image, const fwimage::InsertRequest& request,
                        const fwimage::Limits& limits = {}) {
  try {
    fwimage::InsertFiles(image, request, limits);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "(inserted)";
}

TEST(HostileImage, TheFixtureIsWhole) {
  Bytes image = GoodImage();
  fwimage::ImageTree tree = fwimage::ReadImage(image, {});
  ASSERT_EQ(tree.bad_checksums, 0);
  ASSERT_EQ(tree.volumes[0].files.size(), 4u);
  EXPECT_EQ(tree.volumes[0].files[1].entry.offset, kPadAt);
  EXPECT_EQ(tree.volumes[0].files[2].entry.offset, kPeimAt);
  EXPECT_EQ(tree.volumes[0].files[3].entry.offset, kFvFileAt);
  ASSERT_EQ(tree.volumes[0].files[3].volumes.size(), 1u);
  EXPECT_EQ(tree.volumes[0].files[3].volumes[0].header.name, G(kInner));
  // Inserting into the inner volume re-encodes the LZMA section and keeps every offset.
  Bytes result = fwimage::InsertFiles(image, {G(kInner), {NewFile(kOuter)}, false}, {});
  fwimage::ImageTree after = fwimage::ReadImage(result, {});
  EXPECT_EQ(after.bad_checksums, 0);
  EXPECT_EQ(after.volumes[0].files[3].volumes[0].files.back().entry.header.name, G(kOuter));
}

struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
  const char* fault;  // what ReadImage says
  // The volume header's checksum is set right again after the damage, so that the damage itself
  // is what is found; not for damage to that checksum.
  bool restamp_header = true;
};

void Put(Bytes& b, size_t at, uint64_t value, int count) {
  test::Put(b, at, value, count);
}

TEST(HostileImage, StructuralFaultsAreRefusedWithTheirPlace) {
  const Damage cases[] = {
      {"cut in the middle of the volume", [](Bytes& b) { b.resize(0x800); },
       "volume at 0x0: volume length 0x2000 runs past the end (0x800 bytes left)"},
      {"cut inside the volume header", [](Bytes& b) { b.resize(0x30); },
       "volume at 0x0: volume header truncated"},
      {"volume length past the end", [](Bytes& b) { Put(b, 0x20, 0xffffffff, 8); },
       "volume at 0x0: volume length 0xffffffff disagrees with its block map, which covers "
       "0x2000; read as 0x2000"},
      {"volume length past the end, and its block map too",
       [](Bytes& b) {
         Put(b, 0x20, 0xFFFFFFFF, 8);
         Put(b, 0x3C, 0x4000, 4);
       },
       "volume at 0x0: volume length 0xffffffff runs past the end (0x2000 bytes left)"},
      {"volume length 0", [](Bytes& b) { Put(b, 0x20, 0, 8); },
       "volume at 0x0: volume length 0x0 disagrees with its block map, which covers 0x2000; "
       "read as 0x2000"},
      {"volume length 0, and its block map too",
       [](Bytes& b) {
         Put(b, 0x20, 0, 8);
         Put(b, 0x3C, 0x4000, 4);
       },
       "volume at 0x0: volume length 0x0 is smaller than its header"},
      {"header checksum off by one", [](Bytes& b) { b[0x32] += 1; },
       "volume at 0x0: volume header checksum is wrong (the header sums to 0x0001, not 0)", false},
      {"file size 0", [](Bytes& b) { Put(b, kPeimAt + 0x14, 0, 3); },
       "file at 0xd0: file 0EEEEEEE-0000-0000-0000-000000000000: size 0x0 is smaller than its "
       "header"},
      {"file size 0xffffff", [](Bytes& b) { Put(b, kPeimAt + 0x14, 0xffffff, 3); },
       "file at 0xd0: file 0EEEEEEE-0000-0000-0000-000000000000: size 0xffffff runs past the end "
       "of "
       "its volume (0x1f30 bytes left)"},
      {"section size 0", [](Bytes& b) { Put(b, kPeimAt + 24, 0, 3); },
       "section at 0x0: size 0x0 is smaller than its header"},
      {"section size 0xffffff with an extended size past the end",
       [](Bytes& b) {
         Put(b, kPeimAt + 24, 0xFFFFFF, 3);
         Put(b, kPeimAt + 28, 0x7FFFFFFF, 4);
       },
       "section at 0x0: size 0x7fffffff runs past the end"},
      {"bytes in the free space", [](Bytes& b) { b[0x1f00] = 0x00; },
       "volume has data at 0x1f00 in its free space"},
      {"block map short of the length", [](Bytes& b) { Put(b, 0x3c, 0x1000, 4); },
       "volume block map covers 0x1000 bytes, not its length 0x2000"},
  };
  for (const Damage& d : cases) {
    Bytes image = GoodImage();
    d.apply(image);
    if (d.restamp_header && image.size() >= 0x48) {
      uint16_t sum = 0;
      Put(image, 0x32, 0, 2);
      for (size_t i = 0; i < 0x48; i += 2)
        sum = static_cast<uint16_t>(sum + (image[i] | image[i + 1] << 8));
      Put(image, 0x32, static_cast<uint16_t>(-sum), 2);
    }
    EXPECT_NE(ReadFault(image).find(d.fault), std::string::npos)
        << d.what << ": " << ReadFault(image);
    EXPECT_NE(InsertFault(image, {G(kOuter), {NewFile(kInner)}, false}), "(inserted)") << d.what;
  }
}

TEST(HostileImage, FileChecksumsOffByOneStopAnInsertion) {
  for (size_t at : {kPeimAt + 0x10, kPeimAt + 0x11, kFvFileAt + 0x10}) {
    Bytes image = GoodImage();
    image[at] += 1;
    EXPECT_EQ(fwimage::ReadImage(image, {}).bad_checksums, 1);
    EXPECT_EQ(fwimage::ReadImage(image, {}).Faults(), 1);
    std::string fault = InsertFault(image, {G(kOuter), {NewFile(kInner)}, false});
    EXPECT_NE(
        fault.find(at % 0x10 == 0 ? ": header checksum is wrong" : ": data checksum is wrong"),
        std::string::npos)
        << fault;
  }
}

TEST(HostileImage, NotAFlashImage) {
  EXPECT_EQ(ReadFault(Bytes(0x10000, 0xff)), "not a flash image: it holds no firmware volume");
  EXPECT_EQ(ReadFault(Bytes{}), "not a flash image: it holds no firmware volume");
}

TEST(HostileImage, CompressedSectionsAreBounded) {
  // A section that decodes to more than the limit, with its size unknown in the header.
  Bytes big = test::Section(0x19, Bytes(3 << 20, 0));
  EXPECT_NE(ReadFault(Image(test::LzmaSection(big)), {.max_decoded = 1 << 20})
                .find("LZMA data decodes to more than the 0x100000 bytes allowed"),
            std::string::npos);
  // A header that announces more than the limit.
  Bytes announced = test::LzmaSection(test::Section(0x19, Bytes(16, 0)));
  Put(announced, 24 + 5, 0x7FFFFFFFFFFFull, 8);
  EXPECT_NE(ReadFault(Image(announced)).find("LZMA data would decode to 0x7fffffffffff bytes"),
            std::string::npos);
  // Corrupt compressed data.
  Bytes corrupt = test::LzmaSection(test::Section(0x17, InnerVolume()));
  for (size_t i = 24 + 13 + 8; i < corrupt.size(); i += 3)
    corrupt[i] ^= 0x55;
  EXPECT_NE(ReadFault(Image(corrupt)), "(read)");
  // Compressed sections nested deeper than the limit.
  Bytes nested = test::Section(0x17, InnerVolume());
  for (int i = 0; i < 12; ++i)
    nested = test::LzmaSection(nested);
  EXPECT_NE(ReadFault(Image(nested)).find("nest deeper than 8 levels"), std::string::npos);
  nested = test::Section(0x17, InnerVolume());
  for (int i = 0; i < 5; ++i)
    nested = test::LzmaSection(nested);
  EXPECT_EQ(ReadFault(Image(nested)), "(read)");
}

TEST(HostileImage, InsertionRefusals) {
  Bytes image = GoodImage();
  const char* a = "00000001-0000-0000-0000-000000000000";
  const char* b = "00000002-0000-0000-0000-000000000000";
  const char* c = "00000003-0000-0000-0000-000000000000";
  // The apriori file (0x2C bytes) grows into the 0x40-byte pad file after it, which must vanish
  // or keep its 24-byte header: 1, 2 or 4 more GUIDs fit (16 bytes would be left by 3).
  const char* d = "00000004-0000-0000-0000-000000000000";
  const char* e = "00000005-0000-0000-0000-000000000000";
  EXPECT_EQ(InsertFault(image, {G(kOuter), {NewFile(a), NewFile(b), NewFile(c)}, true}),
            "the PEI apriori file cannot take 3 more GUIDs: the bytes left after it would not "
            "hold a pad file's header (1, 2 or 4 would fit)");
  EXPECT_EQ(
      InsertFault(image,
                  {G(kOuter), {NewFile(a), NewFile(b), NewFile(c), NewFile(d), NewFile(e)}, true}),
      "the PEI apriori file is full: it has room for 4 more GUIDs, not 5");
  Bytes four = fwimage::InsertFiles(
      image, {G(kOuter), {NewFile(a), NewFile(b), NewFile(c), NewFile(d)}, true}, {});
  EXPECT_EQ(fwimage::ReadImage(four, {}).volumes[0].apriori.size(), 5u);
  EXPECT_EQ(fwimage::ReadImage(four, {}).Faults(), 0);
  Bytes grown = fwimage::InsertFiles(image, {G(kOuter), {NewFile(a), NewFile(b)}, true}, {});
  EXPECT_EQ(fwimage::AprioriGuids(Bytes(grown.begin() + kAprioriAt, grown.begin() + kPeimAt)),
            (std::vector<fwimage::Guid>{G("52C05B14-0B98-496C-BC3B-04B50211D680"), G(a), G(b)}));
  EXPECT_EQ(grown[kAprioriAt + 0x14], 0x2C + 32);  // the file's size
  EXPECT_EQ(grown[kPadAt + 32 + 0x12], 0xF0);      // the pad file, 32 bytes on, ends where it did
  EXPECT_EQ(kPadAt + 32 + test::Le24(grown, kPadAt + 32 + 0x14), kPeimAt);
  EXPECT_EQ(InsertFault(image, {G(kInner), {NewFile(a)}, true}),
            "volume " + std::string(kInner) + " has no apriori file");
  EXPECT_EQ(
      InsertFault(image, {G(kOuter), {NewFile("0EEEEEEE-0000-0000-0000-000000000000")}, false}),
      "file 0EEEEEEE-0000-0000-0000-000000000000 is already in volume " + std::string(kOuter));
  EXPECT_EQ(InsertFault(image, {G(kOuter), {NewFile(a), NewFile(a)}, false}),
            "file 00000001-0000-0000-0000-000000000000 is given twice");
  Bytes huge = test::File(G(a), 0x01, Bytes(0x2000, 0));
  std::string fault = InsertFault(image, {G(kOuter), {huge}, false});
  EXPECT_EQ(fault.rfind("the result does not fit: volume " + std::string(kOuter) + " has ", 0), 0u)
      << fault;
  Bytes bad = NewFile(a);
  bad[0x11] += 1;
  EXPECT_EQ(InsertFault(image, {G(kOuter), {bad}, false}), "file 1: data checksum is wrong");
  Bytes short_file = NewFile(a);
  short_file.pop_back();
  fault = InsertFault(image, {G(kOuter), {short_file}, false});
  EXPECT_EQ(fault.rfind("file 1: not an FFS file: ", 0), 0u) << fault;
  // The inner volume, inside the LZMA section, has too little room.
  fault = InsertFault(image, {G(kInner), {test::File(G(a), 0x01, Bytes(0x3A0, 0))}, false});
  EXPECT_EQ(fault.rfind("the result does not fit: volume " + std::string(kInner) + " has ", 0), 0u)
      << fault;
}

// The apriori file (0x2C bytes at 0x60) grows by two GUIDs to 0x4C bytes, so it ends at 0xAC and
// the next 8-aligned place is 0xB0; the pad file after it starts at 0x90 and holds 24 header bytes
// and `body` bytes, so it ends at 0xA8 + body and the room left from 0xB0 is body - 8 bytes. A
// room of 0 needs no pad file and one of 24 or more gets one; 1 to 23 bytes cannot hold a pad
// file's header and are refused. One GUID alone (file end 0xA0) leaves body + 8 bytes: room for
// it when body is 16 or more.
TEST(HostileImage, GrowingIntoAPadFileLeavesNoRoomOrAWholePadHeader) {
  const char* a = "00000001-0000-0000-0000-000000000000";
  const char* b = "00000002-0000-0000-0000-000000000000";
  for (size_t body = 8; body <= 33; ++body) {
    SCOPED_TRACE(testing::Message() << "room " << int(body) - 8);
    fwimage::Guid core = G("52C05B14-0B98-496C-BC3B-04B50211D680");
    Bytes apriori = test::File(G(kApriori), 0x02,
                               test::Section(0x19, Bytes(core.bytes.begin(), core.bytes.end())));
    Bytes pad = test::File(G("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), 0xf0, Bytes(body, 0xff), 0);
    Bytes peim = NewFile("0EEEEEEE-0000-0000-0000-000000000000");
    Bytes image = test::Volume(G(kOuter), 0x1000, {apriori, pad, peim});
    const size_t peim_at = (0xA8 + body + 7) / 8 * 8;
    ASSERT_EQ(ReadFault(image), "(read)");

    fwimage::InsertRequest request{G(kOuter), {NewFile(a), NewFile(b)}, true};
    size_t room = body - 8;
    if (room >= 1 && room <= 23) {
      // Three GUIDs fill the pad file's place exactly when room is 16.
      EXPECT_EQ(InsertFault(image, request),
                room == 16 ? std::string("the PEI apriori file cannot take 2 more GUIDs: the "
                                         "bytes left after it would not hold a pad file's "
                                         "header (1 or 3 would fit)")
                           : std::string("the PEI apriori file is full: it has room for ") +
                                 (body >= 16 ? "1 more GUID" : "0 more GUIDs") + ", not 2");
      continue;
    }
    Bytes grown = fwimage::InsertFiles(image, request, {});
    ASSERT_EQ(ReadFault(grown), "(read)");
    EXPECT_EQ(test::Le24(grown, kAprioriAt + 0x14), 0x4Cu);
    fwimage::ImageTree tree = fwimage::ReadImage(grown, {});
    const std::vector<fwimage::FileNode>& files = tree.volumes[0].files;
    if (room == 0) {  // the grown file fills the pad file's place; the PEIM follows at once
      ASSERT_EQ(files.size(), 4u);  // apriori, PEIM and the two new files
      EXPECT_EQ(files[1].entry.offset, 0xB0u);
      EXPECT_EQ(peim_at, 0xB0u);
    } else {
      ASSERT_EQ(files.size(), 5u);
      EXPECT_EQ(files[1].entry.offset, 0xB0u);
      EXPECT_EQ(grown[0xB0 + 0x12], 0xF0);  // a pad file
      EXPECT_EQ(test::Le24(grown, 0xB0 + 0x14), room);
    }
    EXPECT_EQ(files[files.size() - 3].entry.offset, peim_at);
    EXPECT_EQ(files[files.size() - 3].entry.header.name, G("0EEEEEEE-0000-0000-0000-000000000000"));
  }
}

// The same boundary for a file that holds a compressed volume: inserting into the inner volume
// re-encodes it, and the FV-image file at 0x60 grows into the pad file after it. Its grown size
// is learnt from one insertion with room to spare; then the pad file is sized to leave 0, 1 to 23
// and 24 bytes after the grown file's 8-aligned end.
TEST(HostileImage, CompressedVolumeFileGrowingIntoAPadFileLeavesNoRoomOrAWholePadHeader) {
  const Bytes fv_file = FvFile(test::LzmaSection(test::Section(0x17, InnerVolume())));
  const Bytes peim = NewFile("0EEEEEEE-0000-0000-0000-000000000000");
  const size_t pad_at = (0x60 + fv_file.size() + 7) / 8 * 8;
  auto image_with_pad = [&](size_t body) {
    Bytes pad = test::File(G("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), 0xf0, Bytes(body, 0xff), 0);
    return test::Volume(G(kOuter), 0x2000, {fv_file, pad, peim});
  };
  Bytes noise(96);  // bytes that do not compress, so the re-encoded section grows
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  const fwimage::InsertRequest request{G(kInner), {test::File(G(kOuter), 0x01, noise)}, false};
  Bytes roomy = fwimage::InsertFiles(image_with_pad(0x400), request, {});
  const size_t grown_size = test::Le24(roomy, 0x60 + 0x14);
  ASSERT_GT(grown_size, fv_file.size()) << "the file must grow for this test";
  const size_t grown_end = (0x60 + grown_size + 7) / 8 * 8;
  ASSERT_GE(grown_end, pad_at + 24);

  for (size_t room = 0; room <= 24; ++room) {
    SCOPED_TRACE(testing::Message() << "room " << room);
    const size_t body = grown_end + room - pad_at - 24;  // the pad file ends at grown_end + room
    Bytes image = image_with_pad(body);
    ASSERT_EQ(ReadFault(image), "(read)");
    if (room >= 1 && room <= 23) {
      std::string fault = InsertFault(image, request);
      EXPECT_EQ(fault.rfind("the result does not fit: file 0DDDDDDD-0000-0000-0000-000000000000 "
                            "grows from ",
                            0),
                0u)
          << fault;
      continue;
    }
    Bytes grown = fwimage::InsertFiles(image, request, {});
    fwimage::ImageTree tree = fwimage::ReadImage(grown, {});
    EXPECT_EQ(tree.bad_checksums, 0);
    const std::vector<fwimage::FileNode>& files = tree.volumes[0].files;
    ASSERT_EQ(files.size(), room == 0 ? 2u : 3u);  // the FV-image file, [a pad file,] the PEIM
    EXPECT_EQ(test::Le24(grown, 0x60 + 0x14), grown_size);
    if (room == 24) {
      EXPECT_EQ(files[1].entry.offset, grown_end);
      EXPECT_EQ(grown[grown_end + 0x12], 0xF0);  // a pad file of its header alone
      EXPECT_EQ(test::Le24(grown, grown_end + 0x14), 24u);
    }
    EXPECT_EQ(files.back().entry.header.name, G("0EEEEEEE-0000-0000-0000-000000000000"));
    EXPECT_EQ(files.back().entry.offset, (grown_end + room + 7) / 8 * 8);
  }
}

}  // namespace
