// SPDX-License-Identifier: Apache-2.0
// Damaged images, built here in the shape of OVMF's (a main volume whose FV-image file holds an
// LZMA section with a PEI and a DXE volume, then a SEC volume): `image list` lists everything the
// bytes allow, marks each fault where it is and exits with 2. Where UEFIExtract is installed, it
// reads the same bytes, and every file it lists is listed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "fwimage/format_error.h"
#include "fwimage/image_reader.h"
#include "fwimage/insert.h"
#include "fwimage/peim_file.h"
#include "fwimage/section.h"
#include "support/image_args.h"
#include "support/ffs_fixtures.h"
#include "support/pi_builder.h"
#include "support/tool_run.h"
#include "tools/commands/image_command.h"

namespace {

using fwimage::Bytes;
using test::G;
using test::Module;
using test::Names;
using test::Pad;
using test::Restamp;
using test::WriteImage;

// The names are made-up GUIDs that differ only in their leading digits; the tests search the
// listing for these exact strings, so renaming one means changing the expected text below.
const char* kMain = "0A000000-0000-0000-0000-000000000000";
const char* kPei = "0B000000-0000-0000-0000-000000000000";
const char* kDxe = "0C000000-0000-0000-0000-000000000000";
const char* kSec = "0D000000-0000-0000-0000-000000000000";
const char* kPeim = "0E000000-0000-0000-0000-000000000001";
const char* kDriver = "0E000000-0000-0000-0000-000000000002";
const char* kFvFile = "0E000000-0000-0000-0000-000000000003";
const char* kPeiApriori = test::kPeiAprioriName;
const char* kDxeApriori = test::kDxeAprioriName;
const char* kPadName = test::kPadName;
// The damage cases depend on this length: it appears in the block-map and length messages, and the
// free-space case writes at 0x2f00, which must lie inside the volume and past its only file.
constexpr size_t kMainSize = 0x3000;
// The FV-image file is the main volume's first file. The checksum bytes (+0x10, +0x11) and the
// attribute byte (+0x13) are patched relative to this offset, and the listing is expected to show
// it "at 0x60".
constexpr size_t kFvFileAt = 0x60;

// An apriori file listing `names`, a pad file with room for four more GUIDs, and the module.
Bytes InnerVolume(const char* volume, const char* apriori, const char* module, uint8_t type,
                  const char* ui) {
  // The apriori list names only `module`, so the listing must show that module at apriori position
  // 1. File type 0x02 is the one the listing labels freeform.
  Bytes list = test::File(G(apriori), 0x02, test::Section(0x19, Names({module})));
  // The FV-image sections put it 4 or 8 bytes on: it declares no alignment.
  return test::DeclaringNoAlignment(
      test::Volume(G(volume), 0x800, {list, Pad(0x28), Module(module, type, ui)}));
}

// The FV-image file's sections: both inner volumes, inside `wrap` (LZMA unless told otherwise).
Bytes FvFile(const std::function<Bytes(const Bytes&)>& wrap = test::LzmaSection) {
  // Both inner volumes go into one stream as FV-image sections, so `wrap` encapsulates them
  // together. The PEI volume comes first, which is why index 1 of the nested volumes is the DXE
  // one.
  Bytes inner =
      test::Stream({test::Section(0x17, InnerVolume(kPei, kPeiApriori, kPeim, 0x06, "Peim")),
                    test::Section(0x17, InnerVolume(kDxe, kDxeApriori, kDriver, 0x07, "Driver"))});
  // `wrap` chooses the encapsulation: LZMA by default, Bare for none, or the compression and
  // GUID-defined builders of later tests. Type 0x0B is what the listing shows as "FV image".
  return test::File(G(kFvFile), 0x0B, wrap(inner));
}

// The main volume is followed by a separate SEC volume, so the reader must find a second volume
// where the first ends. The damage cases check that the SEC file is still listed.
Bytes Image(const Bytes& fv_file = FvFile()) {
  Bytes image = test::Volume(G(kMain), kMainSize, {fv_file});
  Bytes sec = test::Volume(
      G(kSec), 0x400,
      {test::File(G("0F000000-0000-0000-0000-000000000000"), 0x01, Bytes(0x40, 0x11))});
  // No gap is left, so the SEC volume starts at kMainSize (0x3000). Cutting 0x100 bytes from the
  // end leaves 0x300 of its 0x400.
  image.insert(image.end(), sec.begin(), sec.end());
  return image;
}

// Every file the tree lists: "GUID type size".
void Files(const std::vector<fwimage::VolumeNode>& volumes, std::set<std::string>& out) {
  // This recurses into each file's nested volumes, so files inside the FV-image's inner volumes
  // are counted too. The set merges equal keys: the two pad files have the same name and size and
  // count once, giving 7 for the whole fixture.
  for (const fwimage::VolumeNode& v : volumes) {
    for (const fwimage::FileNode& f : v.files) {
      std::ostringstream line;
      // The key is the name plus the size in lowercase hex, the same form the UEFIExtract report
      // is turned into, so the two sets can be compared entry by entry.
      line << f.entry.header.name.Text() << " " << std::hex << f.entry.header.size;
      out.insert(line.str());
      Files(f.volumes, out);
    }
  }
}

// The damage cases call this on each damaged image and compare the result with the whole image's
// set.
std::set<std::string> Files(const Bytes& image) {
  std::set<std::string> files;
  Files(fwimage::ReadImage(image, {}).volumes, files);
  return files;
}

// The files UEFIExtract lists in its report ("GUID size"), or nothing when it is not installed.
std::optional<std::set<std::string>> UefiExtractFiles(const std::string& path) {
  // Only this fixed path is tried. If it is missing, every UEFIExtract comparison below is
  // skipped.
  if (::access("/usr/bin/UEFIExtract", X_OK) != 0) {
    return std::nullopt;
  }
  // The command runs in the temp dir and its output is discarded. The report is then read from
  // beside the image, at path + ".report.txt".
  std::string command =
      "cd " + ::testing::TempDir() + " && /usr/bin/UEFIExtract " + path + " report >/dev/null 2>&1";
  // Only a failure to run the shell gives nullopt. A failing UEFIExtract leaves no report, the
  // loop reads nothing, and the empty set passes every check.
  if (std::system(command.c_str()) == -1) {
    return std::nullopt;
  }
  std::ifstream report(path + ".report.txt");
  std::set<std::string> files;
  std::string line;
  while (std::getline(report, line)) {
    // " File  | Subtype | Base | Size | CRC32 | -- GUID | name"
    std::vector<std::string> cells;
    std::stringstream row(line);
    // The row is split on '|' and each cell's leading spaces are trimmed. A cell of spaces only is
    // kept as it is.
    for (std::string cell; std::getline(row, cell, '|');) {
      cells.push_back(cell.substr(
          cell.find_first_not_of(' ') == std::string::npos ? 0 : cell.find_first_not_of(' ')));
    }
    // Only rows with at least six cells whose first cell begins with "File" are file rows; volume
    // and section rows are skipped.
    if (cells.size() < 6 || cells[0].rfind("File", 0) != 0) {
      continue;
    }
    // The GUID cell carries tree dashes and spaces before the GUID and text after it. Both are
    // cut, leaving the bare name.
    std::string name = cells[5].substr(cells[5].find_first_not_of("- "));
    name = name.substr(0, name.find(' '));
    // UEFIExtract names pad files "Padding" instead of by GUID, so they take the pad name that
    // Files() reports.
    if (name == "Padding") {
      name = kPadName;
    }
    std::ostringstream entry;
    // The size cell is parsed as hex and printed back without leading zeros, matching the keys
    // Files() builds.
    entry << name << " " << std::hex << std::stoull(cells[3], nullptr, 16);
    files.insert(entry.str());
  }
  // The report is removed so that a later call on the same path cannot read a stale one.
  std::filesystem::remove(path + ".report.txt");
  return files;
}

TEST(DamagedImage, TheFixtureIsWhole) {
  Bytes image = Image();
  fwimage::ImageTree tree = fwimage::ReadImage(image, {});
  EXPECT_EQ(tree.Faults(), 0);
  // The FV-image file, two apriori files, the pad files (alike), two modules, SEC's file.
  EXPECT_EQ(Files(image).size(), 7u);
  ASSERT_EQ(tree.volumes.size(), 2u);
  // The main volume's first file is the FV-image file. Its two nested volumes are PEI and then
  // DXE.
  ASSERT_EQ(tree.volumes[0].files[0].volumes.size(), 2u);
  EXPECT_EQ(tree.volumes[0].files[0].volumes[1].dxe_apriori, std::vector{G(kDriver)});
  std::string path = WriteImage("whole.fd", image);
  // The check runs one way only: each file UEFIExtract lists must be in ours, while files only
  // this reader finds are allowed.
  if (auto uefiextract = UefiExtractFiles(path)) {
    for (const std::string& file : *uefiextract) {
      EXPECT_TRUE(Files(image).count(file)) << "UEFIExtract lists " << file;
    }
  }
}

// Each case is one corruption applied to a fresh copy of the fixture.
struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
  const char* mark;   // what the listing shows where the fault is
  // This is false where the damage hides part of the tree, such as a broken signature or corrupted
  // LZMA data.
  bool whole = true;  // every file of the whole image is still listed
  // The expected exit status: 2 when faults are marked. It is 0 in the case where the main volume
  // is no longer recognized and is listed as padding.
  int status = 2;
};

TEST(DamagedImage, TheListingShowsEverythingAndMarksEachFault) {
  // The offsets patched are in the main volume's header, which starts the image: 0x28 the
  // signature, 0x10 the file system GUID, 0x32 a header checksum byte, 0x37 the revision and 0x3C
  // the block map. The LZMA case steps past the file and section headers into the compressed data.
  const Damage cases[] = {
      {"the FV-image file's header checksum", [](Bytes& b) { b[kFvFileAt + 0x10] ^= 0x01; },
       "BAD header checksum"},
      {"the FV-image file's data checksum", [](Bytes& b) { b[kFvFileAt + 0x11] ^= 0x01; },
       "BAD data checksum"},
      {"the main volume's header checksum", [](Bytes& b) { b[0x32] ^= 0x01; },
       "FAULT: volume header checksum is wrong"},
      {"the main volume's revision",
       [](Bytes& b) {
         // Without the restamp the header checksum would be marked as well, as in the unrestamped
         // one-bit cases of the next test.
         b[0x37] = 1;
         Restamp(b, 0);
       },
       "FAULT: volume revision 1 is not 2"},
      {"the main volume's block map",
       [](Bytes& b) {
         // The 4-byte field is rewritten to 0x1000, so the block map covers less than the 0x3000
         // length.
         test::Put(b, 0x3C, 0x1000, 4);
         Restamp(b, 0);
       },
       "FAULT: volume block map covers 0x1000 bytes, not its length 0x3000"},
      {"bytes in the main volume's free space", [](Bytes& b) { b[0x2f00] = 0; },
       "FAULT: volume has data at 0x2f00 in its free space"},
      {"the main volume's signature", [](Bytes& b) { b[0x28] = 'X'; },
       "FAULT: volume at 0x0: no firmware volume signature (_FVH) where the header of an FFS "
       "volume stands",
       false},
      {"the main volume's file system GUID and signature",
       [](Bytes& b) {
         // With both the signature and the file-system GUID broken, nothing marks the start as a
         // volume. The first 0x3000 bytes are listed as non-empty padding before the next volume
         // line, and the run exits 0.
         b[0x28] = 'X';
         b[0x10] ^= 0xFF;
       },
       "padding  at 0x00000000 of the image  size 0x00003000  non-empty\nvolume", false, 0},
      {"the LZMA data", [](Bytes& b) { b[kFvFileAt + 24 + 24 + 13 + 20] ^= 0xff; },
       "section at 0x00000000  GUID-defined  size", false},
      {"the SEC volume cut short", [](Bytes& b) { b.resize(b.size() - 0x100); },
       "FAULT: volume length 0x400 runs past the end (0x300 bytes left)"},
  };
  // This is the baseline that each case with `whole` set must still match.
  const std::set<std::string> whole = Files(Image());
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    // Each case starts from a fresh image, so damage never accumulates from one case to the next.
    Bytes image = Image();
    d.apply(image);
    std::string path = WriteImage("damaged.fd", image);
    test::ProgramRun r = test::ListImage(path);
    EXPECT_EQ(r.status, d.status);
    EXPECT_NE(r.out.find(d.mark), std::string::npos) << r.out;
    // For a nonzero status, stderr must begin with the command and path. For status 0 the prefix
    // is empty, rfind("", 0) is 0, and any stderr passes.
    EXPECT_EQ(r.err.rfind(d.status ? "earlyio image list: " + path + ": " : "", 0), 0u) << r.err;
    // The SEC volume's file is listed whatever happened before it.
    EXPECT_NE(r.out.find("0F000000-0000-0000-0000-000000000000"), std::string::npos) << r.out;
    // The set is read in-process from the same damaged bytes the command listed.
    std::set<std::string> listed = Files(image);
    if (d.whole) {
      EXPECT_EQ(listed, whole);
    }
    if (auto uefiextract = UefiExtractFiles(path)) {
      for (const std::string& file : *uefiextract) {
        EXPECT_TRUE(listed.count(file)) << "UEFIExtract lists " << file << "\n" << r.out;
      }
    }
    // An insertion refuses the damaged image.
    if (d.status != 0) {
      // The insertion targets the SEC volume, which only the cut-short case damages. Refusal
      // therefore shows that damage anywhere in the image stops an insertion.
      EXPECT_THROW(fwimage::InsertFiles(image, {G(kSec), {Module(kPeim, 0x06, "X")}, false}, {}),
                   fwimage::FormatError);
    }
  }
}

// Where the main volume's header fields disagree, the clues that agree (the block map's end,
// the extended header, the first file header) place its files: every file is still listed, the
// volume keeps the name its intact extended header gives, and each wrong field is marked.
TEST(DamagedImage, HeaderFieldsThatDisagreeAreReadFromTheCluesThatAgree) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> apply;
    std::vector<std::string> faults;  // the main volume's, in order
    // This is false where the extended header holding the name cannot be read; the volume is then
    // shown as "(unnamed)" with its index.
    bool named = true;
  } cases[] = {
      {"header length 0x48 read as 0x148 (one bit)",
       [](Bytes& b) { b[0x31] = 0x01; },
       {"volume header length 0x148 disagrees with its block map, which ends at 0x48; read as "
        "0x48",
        "volume header checksum is wrong (the header sums to 0x0100, not 0)"}},
      {"header length 0x40",
       [](Bytes& b) {
         // The header length 0x40 falls short of where the block map ends (0x48). The restamp
         // keeps the checksum right, so only the length is marked.
         b[0x30] = 0x40;
         Restamp(b, 0);
       },
       {"volume header length 0x40 disagrees with its block map, which ends at 0x48; read as "
        "0x48"}},
      {"extended header offset 0x8",
       [](Bytes& b) {
         // An extended header offset of 0x8 points inside the volume header itself. The reader
         // then finds the extended header at 0x48.
         b[0x34] = 0x08;
         Restamp(b, 0);
       },
       {"volume extended header offset 0x8 is outside it",
        "volume extended header found at 0x48, before its first file"}},
      {"extended header size past the volume",
       [](Bytes& b) { test::Put(b, 0x58, 0x3000, 4); },
       {"volume extended header size 0x3000 is not valid",
        "volume's first file found at 0x60, not at 0x48"},
       false},
      {"length 0x3000 read as 0x13000 (one bit), past the image's end",
       [](Bytes& b) { b[0x22] = 0x01; },
       {"volume length 0x13000 disagrees with its block map, which covers 0x3000; read as 0x3000",
        "volume header checksum is wrong (the header sums to 0x0001, not 0)"}},
      {"length 0x3000 read as 0x1000 (one bit), short of the next volume",
       [](Bytes& b) { b[0x21] = 0x10; },
       {"volume length 0x1000 disagrees with its block map, which covers 0x3000; read as 0x3000",
        "volume header checksum is wrong (the header sums to 0xe000, not 0)"}},
      {"the FV-image file marked large in an FFS2 volume",
       [](Bytes& b) {
         // Bit 0 of the attribute byte marks the file large. Lowering the checksum byte by one
         // offsets the added bit, for example 0x00 to 0x01 with 0xAB to 0xAA, so the sum is
         // unchanged and only the large-file fault shows.
         b[kFvFileAt + 0x13] |= 0x01;
         b[kFvFileAt + 0x10] -= 0x01;  // its header checksum set right
       },
       {"file 0E000000-0000-0000-0000-000000000003 at 0x60 is a large file in a volume that "
        "cannot hold one"}},
  };
  const std::set<std::string> whole = Files(Image());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = Image();
    c.apply(image);
    std::string path = WriteImage("disagree.fd", image);
    test::ProgramRun r = test::ListImage(path);
    EXPECT_EQ(r.status, 2);
    // This builds the expected block: the volume line, then each fault in order, then the FV-image
    // file's line.
    std::string head = std::string("volume ") + (c.named ? kMain : "(unnamed) (--volume index:1)") +
                       "  at 0x00000000 of the image  size 0x00003000  free 0x0000";
    for (const std::string& fault : c.faults) {
      head += "\n  FAULT: " + fault;
    }
    head += "\n  file 0E000000-0000-0000-0000-000000000003  at 0x00000060  FV image";
    // The text is matched in two pieces, up to "free " and from the first newline, because the
    // free-space figure varies by case and is not checked.
    EXPECT_NE(r.out.find(head.substr(0, head.find("free") + 5)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(head.substr(head.find("\n"))), std::string::npos) << r.out;
    // Whatever header field is wrong, the set of files must equal the whole image's.
    EXPECT_EQ(Files(image), whole);
    if (auto uefiextract = UefiExtractFiles(path)) {
      for (const std::string& file : *uefiextract) {
        EXPECT_TRUE(whole.count(file)) << "UEFIExtract lists " << file << "\n" << r.out;
      }
    }
  }
}

// The same on Debian's OVMF32 image, where it is installed: with one bit of its main volume's
// header length flipped (0x48 to 0x148), every file is listed as in the whole image.
TEST(DamagedImage, OvmfWithOneHeaderLengthBitFlipped) {
  const char* ovmf = "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd";
  if (!std::filesystem::exists(ovmf)) {
    GTEST_SKIP() << ovmf << " is missing (Debian package ovmf-ia32)";
  }
  std::string text = test::ReadFile(ovmf);
  Bytes image(text.begin(), text.end());
  // The flip below assumes the header length is stored little-endian at 0x30 as 0x48. An image
  // laid out otherwise stops the test here.
  ASSERT_EQ(image[0x30], 0x48);
  ASSERT_EQ(image[0x31], 0x00);
  test::ProgramRun whole = test::ListImage(ovmf);
  ASSERT_EQ(whole.status, 0) << whole.err;
  image[0x31] = 0x01;
  std::string path = WriteImage("ovmf_flipped.fd", image);
  test::ProgramRun r = test::ListImage(path);
  EXPECT_EQ(r.status, 2);
  // Exactly two faults are expected: the header length and the header checksum that the flip
  // breaks.
  EXPECT_EQ(r.err, "earlyio image list: " + path + ": 2 faults\n");
  std::vector<std::string> lines = test::Lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            "  FAULT: volume header length 0x148 disagrees with its block map, which ends at 0x48; "
            "read as 0x48");
  EXPECT_EQ(lines[2].rfind("  FAULT: volume header checksum is wrong", 0), 0u) << lines[2];
  // Once the two fault lines after the volume line are dropped, the listing must equal the
  // unflipped image's line for line.
  lines.erase(lines.begin() + 1, lines.begin() + 3);
  EXPECT_EQ(lines, test::Lines(whole.out));
  if (auto uefiextract = UefiExtractFiles(path)) {
    std::set<std::string> listed = Files(image);
    // Requiring over 100 files shows that the report really was parsed, so the loop below is not
    // vacuous.
    EXPECT_GT(uefiextract->size(), 100u);
    for (const std::string& file : *uefiextract) {
      EXPECT_TRUE(listed.count(file)) << "UEFIExtract lists " << file;
    }
  }
}

// Sections whose contents cannot be read are marked, and what can be read inside an
// uncompressed compression section is.
TEST(DamagedImage, SectionsThatCannotBeDecodedAreMarked) {
  // The body is a 4-byte length, a 1-byte type and the stream uncompressed. Only type 0 can be
  // read through. The size works out as 0x804 per inner volume section, two of them 0x1008, plus 5
  // is 0x100D, plus a 4-byte header is 0x1011.
  auto compression = [](uint8_t type) {
    return [type](const Bytes& stream) {
      Bytes body(5, 0);
      test::Put(body, 0, stream.size(), 4);
      body[4] = type;
      body.insert(body.end(), stream.begin(), stream.end());
      return test::Section(0x01, body);
    };
  };
  // The data offset 0x18 places the stream right after the 24-byte section header (4 + 20).
  // Attribute 0x01, unlike the 0x02 of the no-processing builder below, leaves the stream to be
  // decoded by the codec the GUID names: 4 + 20 + 0x1008 = 0x1020.
  auto guided = [](const char* guid) {
    return [guid](const Bytes& stream) {
      Bytes body(20, 0);
      G(guid).Store(body.data());
      test::Put(body, 16, 0x18, 2);
      test::Put(body, 18, 0x01, 2);
      body.insert(body.end(), stream.begin(), stream.end());
      return test::Section(0x02, body);
    };
  };
  struct Case {
    std::function<Bytes(const Bytes&)> wrap;
    int status;
    const char* mark;
  } cases[] = {
      {compression(0), 0, "volume 0C000000-0000-0000-0000-000000000000"},
      {compression(1), 2,
       "section at 0x00000000  compression  size 0x00001011\n"
       "      NOT READ: its codec, standard (EFI) compression, is not supported\n"},
      {compression(7), 2, "FAULT: compression type 7 is not known"},
      {guided("3D532050-5CDA-4FD0-879E-0F7F630D5AFB"), 2,
       "section at 0x00000000  GUID-defined  size 0x00001020  "
       "3D532050-5CDA-4FD0-879E-0F7F630D5AFB\n"
       "      NOT READ: its codec 3D532050-5CDA-4FD0-879E-0F7F630D5AFB (Brotli) is not "
       "supported\n"},
      {guided("01234567-0000-0000-0000-000000000000"), 2,
       "NOT READ: its codec 01234567-0000-0000-0000-000000000000 is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    std::string path = WriteImage("codec.fd", Image(FvFile(c.wrap)));
    test::ProgramRun r = test::ListImage(path);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.mark), std::string::npos) << r.out;
    // Only the NOT READ cases check the stderr count. An unknown compression type is a fault, not
    // an unread section.
    if (c.status == 2 && std::string(c.mark).find("NOT READ") != std::string::npos) {
      EXPECT_EQ(r.err, "earlyio image list: " + path + ": 1 section not read\n");
    }
  }
}

// The identity wrapper leaves the inner volumes directly in the FV-image file, so they are read
// without any codec.
Bytes Bare(const Bytes& stream) {
  return stream;
}

TEST(DamagedImage, AprioriFilesAreLabelledAndTheirTypesChecked) {
  std::string path = WriteImage("apriori.fd", Image(FvFile(Bare)));
  test::ProgramRun r = test::ListImage(path);
  ASSERT_EQ(r.status, 0) << r.err;
  // Each apriori file is the first file of its own inner volume, hence the same offset 0x60 in
  // both.
  for (const char* line :
       {"file 1B45CC0A-156A-428A-AF62-49864DA0E6E6  at 0x00000060  freeform (PEI apriori file)",
        "file FC510EE7-FFDC-11D4-BD41-0080C73C8881  at 0x00000060  freeform (DXE apriori file)",
        "\"Peim\"  PEI apriori 1\n", "\"Driver\"  DXE apriori 1\n",
        "  PEI apriori file, dispatched first in this order:\n"
        "        1  0E000000-0000-0000-0000-000000000001  \"Peim\"\n",
        "  DXE apriori file, dispatched first in this order:\n"
        "        1  0E000000-0000-0000-0000-000000000002  \"Driver\"\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // The second argument asks for the JSON listing, which must carry the same apriori facts as
  // fields.
  r = test::ListImage(path, true);
  for (const char* part :
       {"\"name\":\"1B45CC0A-156A-428A-AF62-49864DA0E6E6\",\"offset\":96,"
        "\"offset_hex\":\"0x00000060\",\"type\":2,",
        "\"apriori_file\":\"PEI\"", "\"apriori_file\":\"DXE\"",
        "\"ui_name\":\"Peim\",\"version\":\"\",\"apriori\":{\"file\":\"PEI\",\"position\":1}",
        "\"ui_name\":\"Driver\",\"version\":\"\",\"apriori\":{\"file\":\"DXE\",\"position\":1}",
        "\"pei_apriori\":[\"0E000000-0000-0000-0000-000000000001\"],\"dxe_apriori\":[]",
        "\"pei_apriori\":[],\"dxe_apriori\":[\"0E000000-0000-0000-0000-000000000002\"]"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
  const char* driver = "0E000000-0000-0000-0000-000000000007";
  const char* peim = "0E000000-0000-0000-0000-000000000008";
  std::string driver_ffs = WriteImage("driver.ffs", Module(driver, 0x07, "D"));
  std::string peim_ffs = WriteImage("peim.ffs", Module(peim, 0x06, "P"));
  // The name includes the process id so parallel runs do not clash. The file is removed before
  // each case, so exists() reflects only that case.
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_apriori_out.fd";
  struct Case {
    const char* volume;
    std::string file;
    std::string said;
    int status;
  } cases[] = {
      {kPei, driver_ffs,
       path + ": file 0E000000-0000-0000-0000-000000000007 is of type driver, which the PEI "
              "apriori file of volume 0B000000-0000-0000-0000-000000000000 does not dispatch (it "
              "runs PEIMs)",
       2},
      {kDxe, peim_ffs,
       path + ": file 0E000000-0000-0000-0000-000000000008 is of type PEIM, which the DXE "
              "apriori file of volume 0C000000-0000-0000-0000-000000000000 does not dispatch (it "
              "runs drivers)",
       2},
      {kDxe, driver_ffs,
       "inserted file 0E000000-0000-0000-0000-000000000007 into volume "
       "0C000000-0000-0000-0000-000000000000 at 0x00000108, named in the DXE apriori file (2 "
       "of 2)",
       0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    r = test::RunInsert(test::InsertArgs{
        .image = path, .volume = c.volume, .files = {c.file}, .apriori = true, .output = out});
    EXPECT_EQ(r.status, c.status);
    // A refusal goes to stderr with the command prefix and a success goes to stdout, each ending
    // in a newline.
    EXPECT_EQ(c.status ? r.err : r.out, (c.status ? "earlyio image insert: " : "") + c.said + "\n");
    // A refused insertion must write no output file.
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
  }
}

// A deleted file is never marked as dispatched; a file the apriori file already names is not
// named again; two volumes of the requested name are refused.
TEST(DamagedImage, AprioriNamesAndVolumeNames) {
  const char* listed = "0E000000-0000-0000-0000-000000000009";
  // The module is named in the apriori list but deleted, so the listing must not give it a
  // position.
  Bytes deleted = Module(kPeim, 0x06, "Gone");
  deleted[0x17] = static_cast<uint8_t>(~0x17);  // constructed, valid, deleted; polarity 1
  // The list also names `listed`, which the volume does not hold yet.
  Bytes list = test::File(G(kPeiApriori), 0x02, test::Section(0x19, Names({kPeim, listed})));
  Bytes volume = test::Volume(G(kPei), 0x800, {list, Pad(0x28), deleted});
  std::string path = WriteImage("deleted.fd", volume);
  test::ProgramRun r = test::ListImage(path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("checksums ok  deleted\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("apriori 1\n"), std::string::npos) << r.out;

  std::vector<fwimage::Placement> placed;
  // `listed` is already second in the list, so inserting it with apriori set reports position 2 of
  // 2 instead of appending its name.
  Bytes result =
      fwimage::InsertFiles(volume, {G(kPei), {Module(listed, 0x06, "L")}, true}, {}, &placed);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].apriori_position, 2u);
  EXPECT_EQ(placed[0].apriori_count, 2u);
  EXPECT_EQ(fwimage::ReadImage(result, {}).volumes[0].apriori, (std::vector{G(kPeim), G(listed)}));
  // The apriori file sits at 0x60 and the 3-byte size at +0x14 of its header is unchanged, so no
  // name was added.
  EXPECT_EQ(test::Le24(result, 0x60 + 0x14), list.size());  // the apriori file did not grow

  Bytes twice = volume;
  // Two identical volumes back to back make the name ambiguous. The error must offer indexes,
  // counted from 1.
  twice.insert(twice.end(), volume.begin(), volume.end());
  try {
    fwimage::InsertFiles(twice, {G(kPei), {Module(listed, 0x06, "L")}, false}, {});
    // This is reached only if no exception is thrown. An exception of another type escapes and
    // fails the test.
    ADD_FAILURE() << "two volumes of one name were accepted";
  } catch (const fwimage::FormatError& e) {
    EXPECT_STREQ(e.what(),
                 "2 volumes are named 0B000000-0000-0000-0000-000000000000; give one by its "
                 "index (index:1, index:2)");
  }
}

// A GUID-defined section that needs no processing is read through, nests no deeper than 8
// levels, and a volume inside it takes an insertion in place. A lone FV-image file lists its
// volumes under their sections.
TEST(DamagedImage, SectionsReadThroughAndNested) {
  auto plain = [](int levels) {
    return [levels](const Bytes& stream) {
      Bytes out = stream;
      for (int i = 0; i < levels; ++i) {
        Bytes body(20, 0);
        G("0C0C0C0C-0000-0000-0000-000000000000").Store(body.data());
        test::Put(body, 16, 0x18, 2);
        // Each pass wraps the previous output, so `levels` gives the nesting depth directly.
        test::Put(body, 18, 0x02, 2);  // authentication status valid, no processing
        body.insert(body.end(), out.begin(), out.end());
        out = test::Section(0x02, body);
      }
      return out;
    };
  };
  // The file's sections are level 0; 7 wrappers put the volumes at level 8, 8 put them past it.
  fwimage::ImageTree tree = fwimage::ReadImage(Image(FvFile(plain(7))), {});
  EXPECT_EQ(tree.Faults(), 0);
  EXPECT_EQ(tree.volumes[0].files[0].volumes.size(), 2u);
  tree = fwimage::ReadImage(Image(FvFile(plain(8))), {});
  // At 8 wrappers the volumes are not read, and the first damage reported names the depth limit.
  EXPECT_EQ(tree.volumes[0].files[0].volumes.size(), 0u);
  EXPECT_NE(fwimage::FirstDamage(tree).value_or("").find("volumes nest deeper than 8 levels"),
            std::string::npos)
      << fwimage::FirstDamage(tree).value_or("");

  // With one wrapper level, the insertion must land in the PEI volume in place, inside the
  // section.
  Bytes image = Image(FvFile(plain(1)));
  Bytes result = fwimage::InsertFiles(
      image, {G(kPei), {Module("0E000000-0000-0000-0000-00000000000A", 0x06, "N")}, false}, {});
  fwimage::ImageTree after = fwimage::ReadImage(result, {});
  EXPECT_EQ(after.Faults(), 0);
  ASSERT_EQ(after.volumes[0].files[0].volumes.size(), 2u);
  // The PEI volume holds one file more than the three it was built with.
  EXPECT_EQ(after.volumes[0].files[0].volumes[0].files.size(), 4u);

  // The FV-image file is written on its own, with no enclosing volume.
  std::string path = WriteImage("fv.ffs", FvFile(Bare));
  test::ProgramRun r = test::ListImage(path);
  ASSERT_EQ(r.status, 0) << r.err;
  // The section is 0x804 bytes: a 4-byte header plus the 0x800-byte volume, which is why the
  // volume starts at 0x4 of the file's data.
  EXPECT_NE(r.out.find("\n  section at 0x00000000  FV image  size 0x00000804\n"
                       "    volume 0B000000-0000-0000-0000-000000000000  at 0x00000004 of the "
                       "file's data"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n      file 0E000000-0000-0000-0000-000000000001  at 0x000000d0  PEIM"),
            std::string::npos)
      << r.out;
}

}  // namespace
