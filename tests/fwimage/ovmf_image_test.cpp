// SPDX-License-Identifier: Apache-2.0
// Debian's OVMF32 flash image, read and changed: its layout as an independent reader
// (UEFIExtract) shows it, an insertion into PEIFV, which lies in an LZMA section, and the
// machines of its modules; Debian's x86-64 images where installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fwimage/apriori.h"
#include "fwimage/file_io.h"
#include "fwimage/format_error.h"
#include "fwimage/image_checks.h"
#include "fwimage/image_reader.h"
#include "fwimage/insert.h"
#include "fwimage/peim_file.h"
#include "fwimage/section.h"
#include "support/pi_builder.h"

namespace {

using fwimage::Bytes;
using fwimage::FormatError;
using test::G;

constexpr const char* kOvmf = "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd";
const char* kFvMainCompact = "48DB5E17-707C-472D-91CD-1613E7EF51B0";
const char* kPeiFv = "6938079B-B503-4E3D-9D24-B28337A25806";
const char* kDxeFv = "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1";
const char* kSecFv = "763BED0D-DE9F-48F5-81F1-3E90E1B1A015";
const char* kPeiCore = "52C05B14-0B98-496C-BC3B-04B50211D680";
const char* kOurs = "5AC4B368-CADB-4D6F-B5F3-418032A85FBB";

class OvmfImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kOvmf)) {
      GTEST_SKIP() << kOvmf << " is missing (Debian package ovmf-ia32)";
    }
    image = fwimage::ReadWholeFile(kOvmf);
  }
  Bytes image;
};

const fwimage::VolumeNode* Find(const std::vector<fwimage::VolumeNode>& volumes,
                                const fwimage::Guid& name) {
  for (const auto& v : volumes) {
    if (v.header.name == name)
      return &v;
    for (const auto& f : v.files) {
      if (const auto* inner = Find(f.volumes, name))
        return inner;
    }
  }
  return nullptr;
}

const fwimage::FileNode* FindFile(const fwimage::VolumeNode& volume, const fwimage::Guid& name) {
  for (const auto& f : volume.files) {
    if (f.entry.header.name == name)
      return &f;
  }
  return nullptr;
}

Bytes Pe32(size_t size) {
  Bytes pe(size);
  for (size_t i = 0; i < size; ++i)
    pe[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
  test::StampPe32Headers(pe, 32);
  return pe;
}

// Figures as UEFIExtract reports them for this image.
TEST_F(OvmfImage, LayoutAsAnIndependentReaderShowsIt) {
  fwimage::ImageTree tree = fwimage::ReadImage(image, {});
  EXPECT_EQ(tree.Faults(), 0);
  EXPECT_TRUE(tree.padding.empty());
  ASSERT_EQ(tree.volumes.size(), 2u);
  EXPECT_EQ(tree.volumes[0].header.name, G(kFvMainCompact));
  EXPECT_EQ(tree.volumes[0].offset, 0u);
  EXPECT_EQ(tree.volumes[0].header.length, 0x348000u);
  EXPECT_EQ(tree.volumes[0].layout.FreeSpace(tree.volumes[0].header), 0x1D9898u);
  EXPECT_EQ(tree.volumes[1].header.name, G(kSecFv));
  EXPECT_EQ(tree.volumes[1].offset, 0x348000u);
  ASSERT_EQ(tree.volumes[0].files.size(), 1u);
  const fwimage::FileNode& compact = tree.volumes[0].files[0];
  EXPECT_EQ(compact.entry.header.type, 0x0b);
  EXPECT_EQ(compact.entry.offset, 0x78u);
  EXPECT_EQ(compact.entry.header.size, 0x16E6EEu);
  EXPECT_EQ(compact.lzma_sections, 1u);
  ASSERT_EQ(compact.volumes.size(), 2u);
  const fwimage::VolumeNode& pei = compact.volumes[0];
  EXPECT_EQ(pei.header.name, G(kPeiFv));
  EXPECT_EQ(pei.header.length, 0xE0000u);
  EXPECT_EQ(pei.layout.FreeSpace(pei.header), 0xB8DC8u);
  EXPECT_EQ(compact.volumes[1].header.name, G(kDxeFv));
  EXPECT_EQ(compact.volumes[1].layout.FreeSpace(compact.volumes[1].header), 0x72C0B8u);
  ASSERT_GE(pei.files.size(), 3u);
  EXPECT_EQ(pei.files[0].entry.header.name, G("1B45CC0A-156A-428A-AF62-49864DA0E6E6"));
  EXPECT_EQ(pei.files[0].entry.header.size, 0x2Cu);
  EXPECT_EQ(pei.files[1].entry.header.type, 0xf0);
  EXPECT_EQ(pei.files[1].entry.header.size, 0x40u);
  const fwimage::FileNode* core = FindFile(pei, G(kPeiCore));
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->ui_name, "PeiCore");
  EXPECT_EQ(core->entry.header.size, 0x5E3Au);
}

TEST_F(OvmfImage, InsertIntoPeiFvInsideTheLzmaSection) {
  fwimage::ImageTree before = fwimage::ReadImage(image, {});
  const fwimage::VolumeNode* pei_before = Find(before.volumes, G(kPeiFv));
  Bytes ours = fwimage::BuildPeimFile({G(kOurs), "EarlyIoInit", Pe32(0x1240), {}, std::nullopt});
  Bytes second = test::File(G("D1D2D3D4-0001-0002-0003-000000000004"), 0x06,
                            test::Stream({test::Section(0x1b, {0x06, 0x08}), test::Ui("Second")}));
  second[0x17] = 0x07;
  Bytes result = fwimage::InsertFiles(image, {G(kPeiFv), {ours, second}, true}, {});

  ASSERT_EQ(result.size(), image.size());
  // The SEC volume and everything past FVMAIN_COMPACT's file are untouched.
  EXPECT_TRUE(std::equal(image.begin() + 0x348000, image.end(), result.begin() + 0x348000));
  fwimage::ImageTree after = fwimage::ReadImage(result, {});
  EXPECT_EQ(after.bad_checksums, 0);
  const fwimage::VolumeNode* pei = Find(after.volumes, G(kPeiFv));
  ASSERT_NE(pei, nullptr);
  EXPECT_EQ(pei->header.length, 0xE0000u);
  EXPECT_EQ(pei->offset, pei_before->offset);
  EXPECT_EQ(Find(after.volumes, G(kDxeFv))->offset, Find(before.volumes, G(kDxeFv))->offset);

  // Both files at the end, ours with its data on 128 and so its image on 32; the second 8-aligned.
  const fwimage::FileNode* mine = FindFile(*pei, G(kOurs));
  ASSERT_NE(mine, nullptr);
  EXPECT_GE(mine->entry.offset, pei_before->layout.free_start);
  EXPECT_EQ((mine->entry.offset + 24) % 128, 0u);
  EXPECT_EQ(mine->ui_name, "EarlyIoInit");
  EXPECT_EQ(pei->files.back().entry.header.name, G("D1D2D3D4-0001-0002-0003-000000000004"));
  EXPECT_EQ(pei->files.back().entry.offset % 8, 0u);
  // Files that were there stay where they were.
  EXPECT_EQ(FindFile(*pei, G(kPeiCore))->entry.offset,
            FindFile(*pei_before, G(kPeiCore))->entry.offset);

  // The apriori file lists the old names, then ours in order; the pad after it shrank.
  const fwimage::FileNode& apriori = pei->files[0];
  EXPECT_EQ(apriori.entry.header.size, 0x2Cu + 32);
  EXPECT_EQ(pei->files[1].entry.header.type, 0xf0);
  EXPECT_EQ(pei->files[1].entry.offset + pei->files[1].entry.header.size,
            pei_before->files[1].entry.offset + pei_before->files[1].entry.header.size);

  // The LZMA header of the new section gives the real decoded size.
  const fwimage::FileNode& compact = after.volumes[0].files[0];
  size_t section = compact.entry.offset + 24;
  EXPECT_EQ(result[section + 3], 0x02);
  EXPECT_EQ(fwimage::Guid::At(result, section + 4), G("EE4E5898-3914-4259-9D6E-DC7BD79403CF"));
  uint16_t data_offset = fwimage::Le16(result, section + 20);
  EXPECT_EQ(data_offset, 0x18);
  EXPECT_EQ(fwimage::Le16(result, section + 22), 0x01);
  uint64_t declared = fwimage::Le64(result, section + data_offset + 5);
  const fwimage::VolumeNode* dxe = Find(after.volumes, G(kDxeFv));
  EXPECT_EQ(declared, dxe->offset + dxe->header.length);  // DXEFV ends the decoded data
  EXPECT_NE(declared, UINT64_MAX);
}

TEST_F(OvmfImage, RefusalsNameTheFault) {
  Bytes ours = fwimage::BuildPeimFile({G(kOurs), "EarlyIoInit", Pe32(0x400), {}, std::nullopt});
  auto refusal = [&](const Bytes& img, const fwimage::InsertRequest& request) -> std::string {
    try {
      fwimage::InsertFiles(img, request, {});
    } catch (const FormatError& e) {
      return e.what();
    }
    return "(accepted)";
  };
  Bytes same_name = fwimage::BuildPeimFile({G(kPeiCore), "X", Pe32(0x400), {}, std::nullopt});
  EXPECT_EQ(
      refusal(image, {G(kPeiFv), {same_name}, false}),
      "file 52C05B14-0B98-496C-BC3B-04B50211D680 is already in volume " + std::string(kPeiFv));
  std::vector<Bytes> three;
  for (const char* name :
       {"00000001-0000-0000-0000-000000000000", "00000002-0000-0000-0000-000000000000",
        "00000003-0000-0000-0000-000000000000"}) {
    three.push_back(fwimage::BuildPeimFile({G(name), "X", Pe32(0x400), {}, std::nullopt}));
  }
  // OVMF32's apriori file takes 1, 2 or 4 more GUIDs: 3 would leave too little of the pad file.
  EXPECT_EQ(refusal(image, {G(kPeiFv), three, true}),
            "the PEI apriori file cannot take 3 more GUIDs: the bytes left after it would not "
            "hold a pad file's header (1, 2 or 4 would fit)");
  EXPECT_EQ(refusal(image, {G("00000000-1111-2222-3333-444444444444"), {ours}, false}),
            "no volume named 00000000-1111-2222-3333-444444444444 in the image");
  Bytes broken = image;
  broken[0x348078 + 0x10] += 1;  // SecMain's header checksum
  EXPECT_EQ(refusal(broken, {G(kPeiFv), {ours}, false}),
            "file DF1CCEF6-F301-4A63-9661-FC6030DCC880 in volume " + std::string(kSecFv) +
                ": header checksum is wrong");
}

// The image's own modules against its own cores: i386 throughout, so nothing is marked (the
// project's i386 module goes into PEIFV: see above); an x64 one is refused naming the PEI core,
// and in DXEFV, which has no PEI core, SecMain. DXEFV lies at 0xe0090 of the decoded data, so
// it cannot promise the 128 bytes our module asks for.
TEST_F(OvmfImage, ModulesMeetTheMachineOfTheirCore) {
  fwimage::ImageTree tree = fwimage::ReadImage(image, {});
  const fwimage::FileNode* core = FindFile(*Find(tree.volumes, G(kPeiFv)), G(kPeiCore));
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->machine, 0x014c);
  fwimage::MarkMismatches(tree);
  EXPECT_EQ(tree.Faults(), 0);

  Bytes x64_pe = Pe32(0x400);
  test::Put(x64_pe, 0x84, 0x8664, 2);
  Bytes x64 =
      test::File(G(kOurs), 0x06,
                 test::Stream({test::Section(0x1b, {0x06, 0x08}), test::Section(0x10, x64_pe)}));
  for (const char* volume : {kPeiFv, kDxeFv}) {
    try {
      fwimage::InsertFiles(image, {G(volume), {x64}, false}, {});
      ADD_FAILURE() << "an x64 PEIM went into " << volume;
    } catch (const FormatError& e) {
      std::string core_name = volume == kPeiFv
                                  ? std::string("PEI core ") + kPeiCore + " in volume " + kPeiFv
                                  : std::string(
                                        "SEC DF1CCEF6-F301-4A63-9661-FC6030DCC880 in "
                                        "volume ") +
                                        kSecFv;
      EXPECT_EQ(std::string(e.what()), std::string("file ") + kOurs +
                                           ": machine 0x8664 (x64) differs from 0x014c (i386) "
                                           "of the " +
                                           core_name + "; --any-machine inserts it anyway");
    }
  }
  Bytes ours = fwimage::BuildPeimFile({G(kOurs), "EarlyIoInit", Pe32(0x400), {}, std::nullopt});
  try {
    fwimage::InsertFiles(image, {G(kDxeFv), {ours}, false}, {});
    ADD_FAILURE() << "a 128-aligned file went into DXEFV";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("a file asks for alignment 0x80, more than volume ") + kDxeFv +
                  " promises (0x10), and where it lies it can promise "
                  "only 0x10");
  }
}

// Debian's 2 MiB x86-64 images, where installed: their PEI runs in 64-bit mode (SEC and PEI
// core are x64), and the project's i386 module is refused from PEIFV. (The 4 MiB images run
// PEI in 32-bit mode and take it.)
TEST(OvmfX64Image, RefusesAnI386PeimInA64BitPeiPhase) {
  int found = 0;
  for (const char* path : {"/usr/share/OVMF/OVMF_CODE.fd", "/usr/share/OVMF/OVMF_CODE.secboot.fd",
                           "/usr/share/ovmf/OVMF.fd"}) {
    if (!std::filesystem::exists(path)) {
      continue;
    }
    ++found;
    Bytes image = fwimage::ReadWholeFile(path);
    Bytes ours = fwimage::BuildPeimFile({G(kOurs), "EarlyIoInit", Pe32(0x400), {}, std::nullopt});
    try {
      fwimage::InsertFiles(image, {G(kPeiFv), {ours}, true}, {});
      ADD_FAILURE() << path << ": the i386 module was accepted";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("machine 0x014c (i386) differs from 0x8664 (x64) of "
                                           "the PEI core"),
                std::string::npos)
          << path << ": " << e.what();
    }
    fwimage::ImageTree tree = fwimage::ReadImage(image, {});
    fwimage::MarkMismatches(tree);
    EXPECT_EQ(tree.Faults(), 0) << path;
  }
  if (found == 0) {
    GTEST_SKIP() << "no x86-64 OVMF image (Debian package ovmf)";
  }
}

}  // namespace
