// SPDX-License-Identifier: Apache-2.0
// Inserting into the volume asked for, and only where the module will run: the machine of each
// PE32 against the core that runs it, the alignment a file asks for against what its volume
// promises and can promise where it lies, volumes reached by name, offset and index.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "fwimage/executable_check.h"
#include "fwimage/file_io.h"
#include "fwimage/format_error.h"
#include "fwimage/image_checks.h"
#include "fwimage/image_reader.h"
#include "fwimage/insert.h"
#include "support/nvram_builder.h"
#include "support/pi_builder.h"

namespace {

using fwimage::Bytes;
using fwimage::FormatError;
using test::G;
using test::Put;

const char* kA = "0AAAAAAA-0000-0000-0000-000000000000";
const char* kB = "0BBBBBBB-0000-0000-0000-000000000000";
const char* kCore = "0C000000-0000-0000-0000-000000000001";
const char* kSec = "0C000000-0000-0000-0000-000000000002";
const char* kDxeCore = "0C000000-0000-0000-0000-000000000003";
const char* kNew = "0F000000-0000-0000-0000-000000000001";
constexpr uint16_t kI386 = 0x014c, kX64 = 0x8664;

// A file of `type` holding a PE32 image for `machine` (after a PEI dependency section for a
// PEIM); `attributes` 0x50 asks for 128-byte data alignment.
Bytes Module(const char* name, uint8_t type, uint16_t machine, uint8_t attributes = 0x40) {
  Bytes pe(0x200, 0x90);
  test::StampPe32Headers(pe, 32);
  Put(pe, 0x84, machine, 2);
  std::vector<Bytes> sections;
  if (type == 0x06) {
    sections.push_back(test::Section(0x1b, {0x06, 0x08}));
  }
  sections.push_back(test::Section(0x10, pe));
  return test::File(G(name), type, test::Stream(sections), attributes);
}

Bytes Join(std::vector<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

// What UEFIExtract says about `image`'s file alignments, or nullopt when it is not installed.
std::optional<std::string> UefiExtractAlignmentWarnings(const Bytes& image,
                                                        const std::string& name) {
  if (::access("/usr/bin/UEFIExtract", X_OK) != 0) {
    return std::nullopt;
  }
  std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  fwimage::WriteWholeFile(path, image);
  std::string command = "cd " + ::testing::TempDir() + " && /usr/bin/UEFIExtract " + path +
                        " report 2>&1; rm -f " + path + " " + path + ".report.txt";
  std::string said;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
      if (std::string(line).find("alignment") != std::string::npos) {
        said += line;
      }
    }
    ::pclose(p);
  }
  return said;
}

std::string Refusal(const Bytes& image, const fwimage::InsertRequest& request) {
  try {
    fwimage::InsertFiles(image, request, {});
  } catch (const FormatError& e) {
    return e.what();
  }
  return "(inserted)";
}

// The machine of every file the tree holds that carries the new file's name.
std::vector<std::string> NewFileFaults(const Bytes& image) {
  fwimage::ImageTree tree = fwimage::ReadImage(image, {});
  fwimage::MarkMismatches(tree);
  for (const fwimage::PlacedVolume& p : fwimage::VolumesInOrder(tree.volumes)) {
    for (const fwimage::FileNode& f : p.volume->files) {
      if (f.entry.header.name == G(kNew)) {
        return f.faults;
      }
    }
  }
  return {"(no new file)"};
}

TEST(ImageChecks, ModulesMeetTheMachineOfTheirCore) {
  Bytes x64_pei = test::Volume(G(kA), 0x1000, {Module(kCore, 0x04, kX64)});
  Bytes x64_sec = Join(
      {test::Volume(G(kA), 0x1000, {}), test::Volume(G(kB), 0x1000, {Module(kSec, 0x03, kX64)})});
  Bytes i386_pei_x64_sec = Join({test::Volume(G(kA), 0x1000, {Module(kCore, 0x04, kI386)}),
                                 test::Volume(G(kB), 0x1000, {Module(kSec, 0x03, kX64)})});
  Bytes x64_dxe_i386_sec = Join({test::Volume(G(kA), 0x1000, {Module(kDxeCore, 0x05, kX64)}),
                                 test::Volume(G(kB), 0x1000, {Module(kSec, 0x03, kI386)})});
  // A deleted x64 PEI core before the live i386 one sets nothing.
  Bytes deleted_core = Module(kCore, 0x04, kX64);
  deleted_core[0x17] = static_cast<uint8_t>(~0x17);
  Bytes deleted_x64_pei =
      test::Volume(G(kA), 0x1000, {deleted_core, Module(kDxeCore, 0x04, kI386)});
  std::string pei_core = std::string(" of the PEI core ") + kCore + " in volume " + kA;
  std::string sec = std::string(" of the SEC ") + kSec + " in volume " + kB;
  struct Case {
    const char* what;
    const Bytes& image;
    Bytes file;
    std::string refusal;  // empty: inserted
  } cases[] = {
      {"i386 PEIM, x64 PEI core", x64_pei, Module(kNew, 0x06, kI386),
       std::string("file ") + kNew + ": machine 0x014c (i386) differs from 0x8664 (x64)" +
           pei_core + "; --any-machine inserts it anyway"},
      {"x64 PEIM, x64 PEI core", x64_pei, Module(kNew, 0x06, kX64), ""},
      {"i386 PEIM, no PEI core, x64 SEC", x64_sec, Module(kNew, 0x06, kI386),
       std::string("file ") + kNew + ": machine 0x014c (i386) differs from 0x8664 (x64)" + sec +
           "; --any-machine inserts it anyway"},
      {"i386 PEIM, the volume's own i386 PEI core before an x64 SEC", i386_pei_x64_sec,
       Module(kNew, 0x06, kI386), ""},
      {"x64 driver, x64 DXE core, i386 SEC", x64_dxe_i386_sec, Module(kNew, 0x07, kX64), ""},
      {"i386 application, x64 DXE core", x64_dxe_i386_sec, Module(kNew, 0x09, kI386),
       std::string("file ") + kNew + ": machine 0x014c (i386) differs from 0x8664 (x64) of the " +
           "DXE core " + kDxeCore + " in volume " + kA + "; --any-machine inserts it anyway"},
      {"i386 PEIM, a deleted x64 PEI core before an i386 one", deleted_x64_pei,
       Module(kNew, 0x06, kI386), ""},
      // EFI byte code (0x0EBC) runs in an interpreter under any core.
      {"EBC PEIM, x64 PEI core", x64_pei, Module(kNew, 0x06, 0x0EBC), ""},
      {"EBC application, x64 DXE core", x64_dxe_i386_sec, Module(kNew, 0x09, 0x0EBC), ""},
      {"i386 driver, x64 DXE core", x64_dxe_i386_sec, Module(kNew, 0x07, kI386),
       std::string("file ") + kNew + ": machine 0x014c (i386) differs from 0x8664 (x64) of the " +
           "DXE core " + kDxeCore + " in volume " + kA + "; --any-machine inserts it anyway"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fwimage::InsertRequest request{G(kA), {c.file}, false};
    std::string refusal = Refusal(c.image, request);
    EXPECT_EQ(refusal, c.refusal.empty() ? "(inserted)" : c.refusal);
    request.any_machine = true;
    Bytes written = fwimage::InsertFiles(c.image, request, {});
    // What was refused is marked in the listing once the override put it there.
    std::vector<std::string> faults = NewFileFaults(written);
    if (c.refusal.empty()) {
      EXPECT_TRUE(faults.empty()) << faults.front();
    } else {
      std::string mark = c.refusal.substr(c.refusal.find("machine"));
      mark = mark.substr(0, mark.find("; --any-machine"));
      EXPECT_EQ(faults, std::vector<std::string>{mark});
    }
  }
}

// Machine names by the published PE/COFF machine codes; an unknown code is its number alone.
TEST(ImageChecks, MachineNames) {
  for (auto [code, name] : {std::pair<uint16_t, const char*>{0x014c, "0x014c (i386)"},
                            {0x8664, "0x8664 (x64)"},
                            {0xaa64, "0xaa64 (AArch64)"},
                            {0x01c2, "0x01c2 (ARM)"},
                            {0x0200, "0x0200 (Itanium)"},
                            {0x5064, "0x5064 (RISC-V 64)"},
                            {0x5128, "0x5128 (RISC-V 128)"},
                            {0x6264, "0x6264 (LoongArch 64)"},
                            {0x1234, "0x1234"}}) {
    EXPECT_EQ(fwimage::MachineName(code), name);
  }
}

TEST(ImageChecks, AlignmentIsRaisedWhereTheVolumeLiesOrRefused) {
  // A top-level volume promising 16 bytes takes a file asking for 128: its alignment field
  // becomes 7 (attributes 0x0007feff), its header checksum still holds.
  Bytes image = Join({test::Volume(G(kB), 0x1000, {}), test::Volume(G(kA), 0x1000, {})});
  Bytes written = fwimage::InsertFiles(
      image, fwimage::InsertRequest{G(kA), {Module(kNew, 0x06, kI386, 0x50)}, false}, {});
  EXPECT_EQ(fwimage::Le32(written, 0x1000 + 0x2c), 0x0007FEFFu);
  EXPECT_EQ(fwimage::Le32(written, 0x2c), 0x0004FEFFu);  // the other volume as it was
  fwimage::ImageTree tree = fwimage::ReadImage(written, {});
  EXPECT_EQ(tree.Faults(), 0);
  fwimage::MarkMismatches(tree);
  EXPECT_EQ(tree.Faults(), 0);
  const fwimage::FileNode& placed = tree.volumes[1].files.back();
  EXPECT_EQ((placed.entry.offset + 24) % 128, 0u);

  // Left at 16, the same volume is marked, as the independent reader warns of it.
  Bytes marked = test::Volume(G(kA), 0x1000, {Module(kNew, 0x06, kI386, 0x50)});
  EXPECT_EQ(NewFileFaults(marked),
            std::vector<std::string>{"file alignment 0x80 is greater than its volume's alignment "
                                     "0x10"});
  if (auto warned = UefiExtractAlignmentWarnings(marked, "marked.fd")) {
    EXPECT_NE(warned->find("file alignment 80h is greater than parent volume alignment 10h"),
              std::string::npos)
        << *warned;
    EXPECT_EQ(UefiExtractAlignmentWarnings(written, "raised.fd"), "");
  }

  // A top-level volume at 0x1040 of the image can promise 0x40.
  Bytes shifted(0x1040, 0xff);
  Bytes late = test::Volume(G(kA), 0x1000, {});
  shifted.insert(shifted.end(), late.begin(), late.end());
  EXPECT_EQ(Refusal(shifted, fwimage::InsertRequest{G(kA), {Module(kNew, 0x06, kI386, 0x50)}}),
            std::string("a file asks for alignment 0x80, more than volume ") + kA +
                " promises (0x10), and where it lies it can promise only 0x40");

  // A volume in an FV-image file: its header at 0x7c of the outer volume can promise 4 bytes.
  Bytes inner = test::Volume(G(kA), 0x800, {});
  Bytes outer =
      test::Volume(G(kB), 0x1000, {test::File(G(kCore), 0x0b, test::Section(0x17, inner))});
  EXPECT_EQ(Refusal(outer, fwimage::InsertRequest{G(kA), {Module(kNew, 0x06, kI386, 0x50)}}),
            std::string("a file asks for alignment 0x80, more than volume ") + kA +
                " promises (0x10), and where it lies it can promise only 0x4");
}

TEST(ImageChecks, VolumesByNameOffsetAndIndex) {
  // index 1: B at 0; 2: A inside B's FV-image file; 3: the unnamed volume at 0x1000.
  Bytes inner = test::Volume(G(kA), 0x400, {});
  Bytes image =
      Join({test::Volume(G(kB), 0x1000, {test::File(G(kCore), 0x0b, test::Section(0x17, inner))}),
            test::UnnamedVolume(0x1000, {})});
  Bytes file = Module(kNew, 0x06, kI386);
  auto where = [&](const fwimage::VolumeRef& ref) -> std::string {
    Bytes written = fwimage::InsertFiles(image, fwimage::InsertRequest{ref, {file}}, {});
    fwimage::ImageTree tree = fwimage::ReadImage(written, {});
    std::vector<fwimage::PlacedVolume> places = fwimage::VolumesInOrder(tree.volumes);
    std::string found;
    for (size_t i = 0; i < places.size(); ++i) {
      for (const fwimage::FileNode& f : places[i].volume->files) {
        if (f.entry.header.name == G(kNew)) {
          found += std::to_string(i + 1) + "@" + fwimage::HexText(places[i].volume->offset) + " ";
        }
      }
    }
    return found;
  };
  EXPECT_EQ(where(fwimage::VolumeRef::Offset(0x1000)), "3@0x1000 ");
  EXPECT_EQ(where(fwimage::VolumeRef::Index(3)), "3@0x1000 ");
  EXPECT_EQ(where(fwimage::VolumeRef::Index(2)), "2@0x4 ");
  EXPECT_EQ(where(G(kA)), "2@0x4 ");
  EXPECT_EQ(where(fwimage::VolumeRef::Offset(0)), "1@0x0 ");

  struct Case {
    fwimage::VolumeRef ref;
    std::string refusal;
  } cases[] = {
      {G(kCore), std::string("no volume named ") + kCore +
                     " in the image; 1 unnamed volume is reached by offset or index (image list "
                     "shows them)"},
      {fwimage::VolumeRef::Offset(0x800),
       "no volume starts at 0x800 of the image (a volume inside a file is reached by name or "
       "index)"},
      {fwimage::VolumeRef::Index(4), "no volume index:4: the image has 3 volumes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal(image, fwimage::InsertRequest{c.ref, {file}}), c.refusal);
  }
  // The unnamed volume is named as such; two volumes of one name are told apart by index.
  Bytes taken =
      fwimage::InsertFiles(image, fwimage::InsertRequest{fwimage::VolumeRef::Index(3), {file}}, {});
  EXPECT_EQ(Refusal(taken, fwimage::InsertRequest{fwimage::VolumeRef::Index(3), {file}}),
            std::string("file ") + kNew +
                " is already in the unnamed volume index:3 (at 0x1000 of the image)");
  Bytes twice = Join({test::Volume(G(kA), 0x1000, {}), test::Volume(G(kA), 0x1000, {})});
  EXPECT_EQ(
      Refusal(twice, fwimage::InsertRequest{G(kA), {file}}),
      std::string("2 volumes are named ") + kA + "; give one by its index (index:1, index:2)");
}

}  // namespace
