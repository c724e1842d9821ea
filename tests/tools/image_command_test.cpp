// SPDX-License-Identifier: Apache-2.0
// `earlyio image`: refusals are one line on stderr with exit status 2 and leave no output file;
// a write that fails (a full disk) is a refusal too.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "fwimage/file_io.h"
#include "fwimage/image_reader.h"
#include "fwimage/peim_file.h"
#include "fwimage/section.h"
#include "support/image_args.h"
#include "support/nvram_builder.h"
#include "support/pi_builder.h"
#include "support/tool_run.h"
#include "tools/commands/image_command.h"

namespace {

using fwimage::Bytes;
using test::G;

// Name of the volume that SmallImage and most test images build. The tests pass it as --volume,
// and the reports print it back in the same uppercase form.
const char* kVolume = "0AAAAAAA-0000-0000-0000-000000000000";

// Writes the bytes to a temporary file through test::WriteTempFile and returns that file's path.
// Every image and FFS file in these tests reaches the commands this way.
std::string WriteBytes(const std::string& name, const Bytes& bytes) {
  return test::WriteTempFile(name, std::string(bytes.begin(), bytes.end()));
}

// A 0x200-byte PE32 image: filler bytes, then headers stamped by test::StampPe32Headers. The PEI
// core built from it reports machine 0x014c (i386) in the mismatch messages below. The second
// argument is the section alignment: the test that stamps 8 and 16 sees the FFS data-alignment
// attribute follow it. The refusal cases patch this image at PE/COFF offsets: 0x3c, 0x80
// (signature), 0x84 (machine), 0x86 (section count), 0x94 (optional header size) and 0x98
// (optional header).
Bytes Pe32() {
  Bytes pe(0x200, 0x90);
  test::StampPe32Headers(pe, 32);
  return pe;
}

// A TE image for i386 (the header only): "VZ", machine 0x014c, no sections, the base relocation
// directory at 0x1000, 0x0c bytes.
Bytes Te() {
  // The rest of the header stays zero. test::Put writes little-endian with the width in bytes as
  // its last argument, so 0x5a56 lands as "VZ".
  Bytes te(0x80, 0);
  test::Put(te, 0, 0x5a56, 2);
  test::Put(te, 2, 0x014c, 2);
  // Offsets 24 and 28 hold the base relocation directory's address and size. Zeroing the size at
  // 28 is what the te_no_relocs case does.
  test::Put(te, 24, 0x1000, 4);
  test::Put(te, 28, 0x0c, 4);
  return te;
}

// One PEIM (file type 0x06) with a PEI dependency section (type 0x1b) and the UI name "Peim",
// inside a 0x1000-byte volume. The listing puts that file at 0x60 with size 0x2e. Inserted files
// therefore start after it, at 0x90 at the earliest.
Bytes SmallImage() {
  Bytes peim = test::File(G("0EEEEEEE-0000-0000-0000-000000000000"), 0x06,
                          test::Stream({test::Section(0x1b, {0x06, 0x08}), test::Ui("Peim")}));
  return test::Volume(G(kVolume), 0x1000, {peim});
}

test::FfsArgs FfsOptions(const std::string& pe32, const std::string& output,
                         std::vector<std::string> depex = {"true"}) {
  test::FfsArgs options;
  options.pe32 = pe32;
  options.guid = "5AC4B368-CADB-4D6F-B5F3-418032A85FBB";
  options.name = "EarlyIoInit";
  options.depex = std::move(depex);
  options.output = output;
  return options;
}

// True only for one newline-terminated line. For "a\n", the first '\n' is at 1 == size-1. For
// "a\nb\n", it is at 1 while size-1 is 3, so the result is false.
bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// Runs the whole path from ffs to insert to list, and pins the placement arithmetic. The PEIM ends
// at 0x60+0x2e = 0x8e and the next file starts 8-aligned at 0x90. A pad file of 0x58 reaches 0xe8.
// The 0x18-byte header then puts the data at 0x100, a multiple of 0x80.
TEST(ImageCommand, FfsThenInsertThenList) {
  std::string pe = WriteBytes("cmd.efi", Pe32());
  // Prefixing the process id keeps the output name apart from that of another test process sharing
  // TempDir.
  std::string ffs = ::testing::TempDir() + std::to_string(getpid()) + "_cmd.ffs";
  test::ProgramRun r = test::RunFfs(FfsOptions(pe, ffs));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string image = WriteBytes("cmd_image.fd", SmallImage());
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_cmd_out.fd";
  r = test::RunInsert(
      test::InsertArgs{.image = image, .volume = kVolume, .files = {ffs}, .output = out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The file asks for 128-byte alignment, the volume promised 16 at offset 0.
  EXPECT_EQ(r.out, "raised the alignment of volume " + std::string(kVolume) +
                       " to 0x80\ninserted file 5AC4B368-CADB-4D6F-B5F3-418032A85FBB into volume " +
                       std::string(kVolume) + " at 0x000000e8, not named in an apriori file\n");
  // Lists the written image in process. Free space 0xcc0 is 0x1000 minus 0xe8+0x254 = 0x33c
  // rounded up to 8 (0x340).
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "volume 0AAAAAAA-0000-0000-0000-000000000000  at 0x00000000 of the image  size "
            "0x00001000  free 0x00000cc0  FFS2, erase polarity 1\n"
            "  file 0EEEEEEE-0000-0000-0000-000000000000  at 0x00000060  PEIM  size 0x0000002e  "
            "checksums ok  \"Peim\"\n"
            "  file FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF  at 0x00000090  pad  size 0x00000058  "
            "checksums ok\n"
            "  file 5AC4B368-CADB-4D6F-B5F3-418032A85FBB  at 0x000000e8  PEIM  size 0x00000254  "
            "checksums ok  \"EarlyIoInit\"\n");
}

// A volume whose apriori file lists the PEIM and then a name no file has, with room for one
// more; the PEIM's UI and version sections hold UTF-16 beyond ASCII, a surrogate pair included.
TEST(ImageCommand, ListDecodesUtf16AndShowsTheAprioriOrder) {
  // Encodes each unit little-endian, low byte first. For example, 0xd83d gives 0x3d then 0xd8.
  auto utf16 = [](std::initializer_list<uint16_t> units) {
    Bytes body;
    for (uint16_t u : units) {
      body.push_back(static_cast<uint8_t>(u));
      body.push_back(static_cast<uint8_t>(u >> 8));
    }
    return body;
  };
  // Letters beyond ASCII, then the surrogate pair D83D DE00 (U+1F600), then the terminating 0. The
  // listing expects these as the UTF-8 bytes in the "Peim" position.
  Bytes ui = utf16({0xdc, 'n', 0xef, 'c', 0xf8, 'd', 0xe9, 0xd83d, 0xde00, 0});
  // The first unit is the version section's build number. The reader shows only the text that
  // follows, with the lone DC00 turned into U+FFFD (EF BF BD).
  Bytes version = utf16({1, '1', 0x2013, '2', 0xdc00, 0});  // build 1, a lone low surrogate
  Bytes peim = test::File(G("0EEEEEEE-0000-0000-0000-000000000000"), 0x06,
                          test::Stream({test::Section(0x1b, {0x06, 0x08}), test::Section(0x15, ui),
                                        test::Section(0x14, version)}));
  // The apriori file's body is just the listed GUIDs' bytes back to back, in dispatch order. The
  // second GUID names no file, so the listing reports it as missing.
  Bytes listed;
  for (const char* name :
       {"0EEEEEEE-0000-0000-0000-000000000000", "0FFFFFFF-0000-0000-0000-000000000000"}) {
    fwimage::Guid g = G(name);
    listed.insert(listed.end(), g.bytes.begin(), g.bytes.end());
  }
  // File type 0x02 with a raw section (0x19) under this GUID is what the listing labels "freeform
  // (PEI apriori file)".
  Bytes apriori =
      test::File(G("1B45CC0A-156A-428A-AF62-49864DA0E6E6"), 0x02, test::Section(0x19, listed));
  // A pad file (type 0xf0) of 0xff bytes between the apriori file and the PEIM.
  Bytes pad = test::File(G("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), 0xf0, Bytes(0x28, 0xff), 0);
  std::string image =
      WriteBytes("apr_image.fd", test::Volume(G(kVolume), 0x1000, {apriori, pad, peim}));
  std::string pe = WriteBytes("apr.efi", Pe32());
  std::string ffs = ::testing::TempDir() + std::to_string(getpid()) + "_apr.ffs";
  ASSERT_EQ(test::RunFfs(FfsOptions(pe, ffs)).status, 0);
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_apr_out.fd";
  // With apriori set, insert also appends the new file's GUID to the apriori list, making it the
  // third of three entries. The data lands at 0x168+0x18 = 0x180, a multiple of 0x80.
  test::ProgramRun r = test::RunInsert(test::InsertArgs{
      .image = image, .volume = kVolume, .files = {ffs}, .apriori = true, .output = out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "raised the alignment of volume " + std::string(kVolume) +
                       " to 0x80\ninserted file 5AC4B368-CADB-4D6F-B5F3-418032A85FBB into volume " +
                       std::string(kVolume) +
                       " at 0x00000168, named in the PEI apriori file (3 of 3)\n");
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = out});
  ASSERT_EQ(r.status, 0) << r.err;
  // The pad after the PEIM fills 0xe0+0x48 = 0x128 up to 0x168, where the inserted file starts.
  // Free space is 0x1000 minus 0x168+0x254 = 0x3bc rounded to 0x3c0, which gives 0xc40.
  EXPECT_EQ(r.out,
            "volume 0AAAAAAA-0000-0000-0000-000000000000  at 0x00000000 of the image  size "
            "0x00001000  free 0x00000c40  FFS2, erase polarity 1\n"
            "  file 1B45CC0A-156A-428A-AF62-49864DA0E6E6  at 0x00000060  freeform (PEI apriori "
            "file)  size "
            "0x0000004c  checksums ok\n"
            "  file FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF  at 0x000000b0  pad  size 0x00000030  "
            "checksums ok\n"
            "  file 0EEEEEEE-0000-0000-0000-000000000000  at 0x000000e0  PEIM  size 0x00000048  "
            "checksums ok  \"\xC3\x9Cn\xC3\xAF"
            "c\xC3\xB8"
            "d\xC3\xA9\xF0\x9F\x98\x80\"  version "
            "\"1\xE2\x80\x93"
            "2\xEF\xBF\xBD\"  PEI apriori 1\n"
            "  file FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF  at 0x00000128  pad  size 0x00000040  "
            "checksums ok\n"
            "  file 5AC4B368-CADB-4D6F-B5F3-418032A85FBB  at 0x00000168  PEIM  size 0x00000254  "
            "checksums ok  \"EarlyIoInit\"  PEI apriori 3\n"
            "  PEI apriori file, dispatched first in this order:\n"
            "    1  0EEEEEEE-0000-0000-0000-000000000000  \"\xC3\x9Cn\xC3\xAF"
            "c\xC3\xB8"
            "d\xC3\xA9\xF0\x9F\x98\x80\"\n"
            "    2  0FFFFFFF-0000-0000-0000-000000000000  (no such file in this volume)\n"
            "    3  5AC4B368-CADB-4D6F-B5F3-418032A85FBB  \"EarlyIoInit\"\n");
  // The builder writes a name beyond ASCII as the same UTF-16 units the reader decodes.
  test::FfsArgs named = FfsOptions(pe, ffs);
  // The same text as the UI section above, given as UTF-8 on the command line.
  named.name =
      "\xC3\x9Cn\xC3\xAF"
      "c\xC3\xB8"
      "d\xC3\xA9\xF0\x9F\x98\x80";
  ASSERT_EQ(test::RunFfs(named).status, 0);
  std::string built = test::ReadFile(ffs);
  // The raw ui bytes, terminating zero unit included, must appear in the built file. This shows
  // the builder and the reader agree on the UTF-16 form.
  EXPECT_NE(built.find(std::string(ui.begin(), ui.end())), std::string::npos);
}

TEST(ImageCommand, RefusalsAreOneLineAndWriteNothing) {
  std::string image = WriteBytes("ref_image.fd", SmallImage());
  Bytes broken = SmallImage();
  // Offset 0x60 is the PEIM in SmallImage, and byte 0x10 of an FFS header is its header checksum.
  // Bumping it makes the input image fail the header check before anything is inserted.
  broken[0x60 + 0x10] += 1;
  std::string broken_image = WriteBytes("ref_broken.fd", broken);
  // 0x40 is the FFS checksum attribute. The last argument is the erase polarity the file's state
  // is written for, as the polarity loop near the end passes it.
  std::string ffs = WriteBytes(
      "ref.ffs", test::File(G("00000001-0000-0000-0000-000000000000"), 0x06,
                            test::Stream({test::Section(0x1b, {0x06, 0x08})}), 0x40, false));
  // Reuses the GUID of SmallImage's PEIM, so the insert finds the name already present.
  std::string dup = WriteBytes(
      "ref_dup.ffs", test::File(G("0EEEEEEE-0000-0000-0000-000000000000"), 0x06,
                                test::Stream({test::Section(0x1b, {0x06, 0x08})}), 0x40, false));
  // 0x3000 bytes of one filler value hold no volume signature anywhere, so the image is refused as
  // a whole.
  std::string random = WriteBytes("ref_random.bin", Bytes(0x3000, 0x5a));
  std::string pe32_image = WriteBytes("ref_module.efi", Pe32());
  // FFS files whose PE32 or TE section would not load: each from a sound image with one field
  // changed.
  auto executable = [](const std::string& name, uint8_t file_type, uint8_t section_type,
                       std::initializer_list<std::pair<size_t, uint32_t>> changes) {
    Bytes image = section_type == 0x10 ? Pe32() : Te();
    for (auto [at, value] : changes) {
      test::Put(image, at, value,
                at == 0 || at == 2 || at == 0x84 || at == 0x86 || at == 0x94 || at == 0x98 ? 2 : 4);
    }
    return WriteBytes(name, test::File(G("00000002-0000-0000-0000-000000000000"), file_type,
                                       test::Stream({test::Section(0x1b, {0x06, 0x08}),
                                                     test::Section(section_type, image)}),
                                       0x40, false));
  };
  // Overwrites the four signature bytes at 0x80 with another value, so the message names 0x80.
  std::string no_signature = executable("x_nosig.ffs", 0x06, 0x10, {{0x80, 0x00004551}});
  // Points the DOS header's new-header offset far beyond the 0x200 bytes. The reader reports the
  // offset it was given rather than reading there.
  std::string far_header = executable("x_far.ffs", 0x06, 0x10, {{0x3c, 0xfffffff0}});
  // An x64 machine is refused only against a PEI core of another machine. This case therefore runs
  // on core_image, since SmallImage has no core.
  std::string x64 = executable("x_x64.ffs", 0x06, 0x10, {{0x84, 0x8664}});
  std::string unknown_machine = executable("x_m1234.ffs", 0x06, 0x10, {{0x84, 0x1234}});
  // The volume's PEI core, built for i386.
  Bytes core_pe = Pe32();
  // A volume holding only a PEI core (file type 0x04) built from the i386 Pe32. It is the
  // reference machine for the x64 cases.
  Bytes core_volume = test::Volume(G(kVolume), 0x1000,
                                   {test::File(G("0C000000-0000-0000-0000-000000000001"), 0x04,
                                               test::Stream({test::Section(0x10, core_pe)}))});
  std::string core_image = WriteBytes("ref_core.fd", core_volume);
  // Shared by the PE32 and the TE x64 cases: both are compared against the same core, and both end
  // in the hint to use --any-machine.
  std::string core_mismatch = core_image +
                              ": file 00000002-0000-0000-0000-000000000000: machine 0x8664 (x64) "
                              "differs from 0x014c (i386) of the PEI core "
                              "0C000000-0000-0000-0000-000000000001 in volume " +
                              kVolume + "; --any-machine inserts it anyway";
  // Optional header magic 0x20b (PE32+) in place of 0x10b.
  std::string pe32_plus = executable("x_plus.ffs", 0x06, 0x10, {{0x98, 0x20b}});
  // An optional header size of 0x5f is too large to fit inside the 0x200-byte image.
  std::string short_optional = executable("x_opt.ffs", 0x06, 0x10, {{0x94, 0x5f}});
  // Four section headers no longer fit inside the 0x200-byte image.
  std::string many_sections = executable("x_sections.ffs", 0x06, 0x10, {{0x86, 4}});
  // In a PE32 optional header, the data directories start at 96, and directory 5 (base relocation)
  // sits at 96+5*8 = 136. Its size field at +4 is set to 0.
  std::string no_relocs = executable("x_noreloc.ffs", 0x06, 0x10, {{0x98 + 136 + 4, 0}});
  // Offset 92 of the optional header is the directory count. With 5, directory 5 (base relocation)
  // is not there.
  std::string few_directories = executable("x_dirs.ffs", 0x06, 0x10, {{0x98 + 92, 5}});
  // Offset 56 is the image size. At 0x100b, the relocation directory at 0x1000 no longer ends
  // inside it.
  std::string relocs_past = executable("x_past.ffs", 0x06, 0x10, {{0x98 + 56, 0x100b}});
  // More directories than the 16 slots the optional header holds.
  std::string many_directories = executable("x_dirs17.ffs", 0x06, 0x10, {{0x98 + 92, 17}});
  // File type 0x08 also needs relocations, so it is refused with the same words as a PEIM.
  std::string combined_no_relocs = executable("x_combined.ffs", 0x08, 0x10, {{0x98 + 136 + 4, 0}});
  // TE machine at offset 2, checked against the i386 core like the PE32 case.
  std::string te_x64 = executable("x_te64.ffs", 0x06, 0x12, {{2, 0x8664}});
  std::string te_no_relocs = executable("x_tenoreloc.ffs", 0x06, 0x12, {{28, 0}});
  // Replaces the "VZ" signature, so the TE section has no TE header at all.
  std::string not_te = executable("x_notte.ffs", 0x06, 0x12, {{0, 0x5a4d}});
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_ref_out.fd";
  // status defaults to 2 for refusals of the input. The two cases whose output cannot be written
  // give 1. The positional fields are image, volume, files, apriori and output.
  struct Case {
    test::InsertArgs options;
    std::string message;
    int status = 2;
  } cases[] = {
      {{random, kVolume, {ffs}, false, out},
       random + ": not a flash image: it holds no firmware volume"},
      {{broken_image, kVolume, {ffs}, false, out},
       broken_image + ": file 0EEEEEEE-0000-0000-0000-000000000000 in volume " + kVolume +
           ": header checksum is wrong"},
      {{image, kVolume, {dup}, false, out},
       image + ": file 0EEEEEEE-0000-0000-0000-000000000000 is already in volume " + kVolume},
      {{image, kVolume, {ffs}, true, out},
       image + ": volume " + std::string(kVolume) + " has no apriori file"},
      {{image, "not-a-guid", {ffs}, false, out},
       "--volume: 'not-a-guid' is not a GUID (8-4-4-4-12 hexadecimal digits, braces optional)"},
      {{image, kVolume, {"/nonexistent.ffs"}, false, out},
       "/nonexistent.ffs: cannot be read: No such file or directory"},
      {{image, kVolume, {ffs}, false, "/dev/full"},
       "/dev/full: cannot be written: No space left on device",
       1},
      {{image, kVolume, {ffs}, false, "/nonexistent-dir/out.fd"},
       "/nonexistent-dir/out.fd: cannot be written: No such file or directory",
       1},
      {{image, kVolume, {no_signature}, false, out},
       no_signature + ": PE32 section: no PE\\0\\0 signature at 0x80"},
      {{image, kVolume, {far_header}, false, out},
       far_header + ": PE32 section: no PE\\0\\0 signature at 0xfffffff0"},
      {{core_image, kVolume, {x64}, false, out}, core_mismatch},
      {{image, kVolume, {unknown_machine}, false, out},
       unknown_machine + ": PE32 section: machine 0x1234 is not one that PI firmware is built for"},
      {{image, "index:0", {ffs}, false, out}, "--volume index: volumes count from 1"},
      {{image, "10", {ffs}, false, out},
       "--volume: '10' reads two ways, 0x10 or decimal 10 (0xa): write it with 0x"},
      {{image, "0x60", {ffs}, false, out},
       image + ": no volume starts at 0x60 of the image (a volume inside a file is reached by "
               "name or index)"},
      {{image, kVolume, {pe32_plus}, false, out},
       pe32_plus + ": PE32 section: optional header magic 0x020b is not PE32 (0x010b)"},
      {{image, kVolume, {short_optional}, false, out},
       short_optional + ": PE32 section: optional header of 0x5f bytes does not fit the image"},
      {{image, kVolume, {many_sections}, false, out},
       many_sections + ": PE32 section: 4 section headers do not fit the image"},
      {{image, kVolume, {few_directories}, false, out},
       few_directories +
           ": PE32 section: no base relocation directory: a PEIM runs where its volume puts it"},
      {{image, kVolume, {many_directories}, false, out},
       many_directories + ": PE32 section: 17 data directories do not fit the optional header"},
      {{image, kVolume, {combined_no_relocs}, false, out},
       combined_no_relocs +
           ": PE32 section: no base relocation directory: a PEIM runs where its volume puts it"},
      {{image, kVolume, {no_relocs}, false, out},
       no_relocs +
           ": PE32 section: no base relocation directory: a PEIM runs where its volume puts it"},
      {{image, kVolume, {relocs_past}, false, out},
       relocs_past +
           ": PE32 section: base relocation directory at 0x1000 runs past the image's end"},
      {{core_image, kVolume, {te_x64}, false, out}, core_mismatch},
      {{image, kVolume, {te_no_relocs}, false, out},
       te_no_relocs +
           ": TE section: no base relocation directory: a PEIM runs where its volume puts it"},
      {{image, kVolume, {not_te}, false, out}, not_te + ": TE section: no TE header (VZ)"},
      // The module's own .efi given where its .ffs belongs.
      {{image, kVolume, {pe32_image}, false, out},
       pe32_image + ": a PE32 image, not an FFS file: earlyio image ffs --pe32 " + pe32_image +
           " builds its FFS file"},
  };
  for (const Case& c : cases) {
    // Removing the output first means the exists check below proves this run wrote nothing, rather
    // than finding an earlier run's file.
    std::filesystem::remove(out);
    test::ProgramRun r = test::RunInsert(c.options);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, "earlyio image insert: " + c.message + "\n");
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
  // No temporary file is left beside the output either.
  for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir())) {
    // A temporary file beside the output named "<out>.tmp" must not survive a refusal either.
    EXPECT_EQ(entry.path().string().find("_ref_out.fd.tmp"), std::string::npos);
  }
}

TEST(ImageCommand, FfsAndListRefusals) {
  // 0x100 zero bytes have no MZ header, so ffs refuses before building anything.
  std::string not_pe = WriteBytes("not_pe.efi", Bytes(0x100, 0));
  test::ProgramRun r = test::RunFfs(FfsOptions(not_pe, "/dev/null"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "earlyio image ffs: " + not_pe + ": not a PE32 image: no MZ header\n");
  std::string pe = WriteBytes("full.efi", Pe32());
  // The option is refused even though the output is /dev/full. The message is about --depex, not
  // about writing. Status is not checked here.
  r = test::RunFfs(FfsOptions(pe, "/dev/full", {"true", "1"}));
  EXPECT_EQ(r.err,
            "earlyio image ffs: --depex: 'true' is not a GUID (8-4-4-4-12 hexadecimal digits, "
            "braces optional)\n");
  // A sound build whose write fails exits with 1, like insert's write failures.
  r = test::RunFfs(FfsOptions(pe, "/dev/full"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "earlyio image ffs: /dev/full: cannot be written: No space left on device\n");
  // Each name is checked before building. "Bad\xC3" cuts a two-byte sequence short, and
  // "Bad\xC0\x80" is an overlong form. Both report byte 4, counting from 1.
  for (auto [name, message] :
       {std::pair<std::string, std::string>{"", "--name: the user-interface name is empty"},
        {"Bad\xC3", "--name: the text is not UTF-8 (byte 4)"},
        {"Bad\xC0\x80", "--name: the text is not UTF-8 (byte 4)"}}) {
    test::FfsArgs options = FfsOptions(pe, "/dev/null");
    options.name = name;
    r = test::RunFfs(options);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err, "earlyio image ffs: " + message + "\n");
  }
  Bytes broken = SmallImage();
  // Byte 0x11 of an FFS header is the data checksum. List still prints the whole tree, marks the
  // file, exits 2 and counts the damage on stderr.
  broken[0x60 + 0x11] += 1;
  std::string path = WriteBytes("list_broken.fd", broken);
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = path});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("BAD data checksum"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "earlyio image list: " + path + ": 1 bad checksum\n");
}

// `-` is standard input for every input and standard output for -o; the output is checked
// before any work; an input larger than any flash image is refused before it is read whole.
TEST(ImageCommand, StandardStreamsAndEarlyRefusals) {
  Bytes small = SmallImage();
  std::string image_text(small.begin(), small.end());
  // "-" as the image reads it from standard input.
  test::ProgramRun r = test::RunInProcess(earlyio::RunImageList,
                                          earlyio::ImageListOptions{.image = "-"}, image_text);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("volume 0AAAAAAA-0000-0000-0000-000000000000  at 0x00000000", 0), 0u);

  Bytes pe = Pe32();
  // Reads the PE32 from stdin and writes the FFS file to stdout. Its size 0x254 matches the
  // inserted file in the listings.
  r = test::RunFfs(FfsOptions("-", "-"), std::string(pe.begin(), pe.end()));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string ffs_text = r.out;
  EXPECT_EQ(ffs_text.size(), 0x254u);
  std::string image = WriteBytes("std_image.fd", small);
  r = test::RunInsert(
      test::InsertArgs{.image = image, .volume = kVolume, .files = {"-"}, .output = "-"}, ffs_text);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), small.size());  // the image on standard output, the report on stderr
  EXPECT_NE(r.err.find("\ninserted file 5AC4B368-CADB-4D6F-B5F3-418032A85FBB"), std::string::npos)
      << r.err;
  // Skips the 24-byte FFS header and looks for the rest of the file in the written image.
  EXPECT_NE(r.out.find(ffs_text.substr(24)), std::string::npos);  // its data, after its header

  std::string ffs = WriteBytes("std.ffs", Bytes(ffs_text.begin(), ffs_text.end()));
  std::string random = WriteBytes("std_random.bin", Bytes(0x3000, 0x5a));
  std::string sparse = ::testing::TempDir() + std::to_string(getpid()) + "_sparse.fd";
  std::filesystem::remove(sparse);
  { std::ofstream(sparse).close(); }
  std::filesystem::resize_file(sparse, (64u << 20) + 1);
  struct Case {
    test::InsertArgs options;
    std::string message;
    int status;
  } cases[] = {
      // The output's folder is checked before the image is read or changed.
      {{random, kVolume, {ffs}, false, "/nonexistent-dir/x.fd"},
       "/nonexistent-dir/x.fd: cannot be written: No such file or directory",
       1},
      {{image, kVolume, {ffs}, false, ""}, "--output: an empty file name", 2},
      {{"", kVolume, {ffs}, false, "/dev/null"}, "IMAGE: an empty file name", 2},
      {{"-", kVolume, {"-"}, false, "/dev/null"}, "only one input can be standard input ('-')", 2},
      {{sparse, kVolume, {ffs}, false, "/dev/null"},
       sparse + ": larger than 64 MiB, more than any flash image",
       2},
  };
  for (const Case& c : cases) {
    r = test::RunInsert(c.options);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err, "earlyio image insert: " + c.message + "\n");
  }
  std::filesystem::remove(sparse);
  // /dev/zero never ends, yet list refuses it with the same size message as the sparse file.
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = "/dev/zero"});
  EXPECT_EQ(r.err,
            "earlyio image list: /dev/zero: larger than 64 MiB, more than any flash image\n");
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = ""});
  EXPECT_EQ(r.err, "earlyio image list: IMAGE: an empty file name\n");
  // The help names the file options' argument.
  r = test::RunProgram("image insert --help");
  // test::Unwrapped keeps a line break in the help from splitting the searched text.
  EXPECT_NE(test::Unwrapped(r.out).find("-o,--output FILE"), std::string::npos) << r.out;
}

// What `ffs` builds, `insert` accepts: what a volume would refuse, `ffs` refuses in the same
// words. Names that read as free space or pad files are refused by both.
TEST(ImageCommand, FfsRefusesWhatInsertRefuses) {
  Bytes no_relocs = Pe32();
  // Zeros the base relocation directory's size (optional header 0x98, directory 5 at 136, size at
  // +4).
  test::Put(no_relocs, 0x98 + 136 + 4, 0, 4);
  std::string pe = WriteBytes("norel.efi", no_relocs);
  test::ProgramRun r = test::RunFfs(FfsOptions(pe, "/dev/null"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "earlyio image ffs: " + pe +
                       ": PE32 section: no base relocation directory: a PEIM runs where its "
                       "volume puts it\n");
  std::string good = WriteBytes("names.efi", Pe32());
  std::string image = WriteBytes("names_image.fd", SmallImage());
  // The pad-file name and the all-zero name, the second in braced form. Both ffs and insert must
  // refuse them with the same wording.
  for (auto [guid, why] :
       {std::pair<std::string, std::string>{"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
                                            "is the pad files' name"},
        {"{00000000-0000-0000-0000-000000000000}", "is all zero, as erased bytes read"}}) {
    test::FfsArgs options = FfsOptions(good, "/dev/null");
    options.guid = guid;
    // Strips the braces, so the message shows the 36-character GUID the tool prints.
    std::string bare = guid[0] == '{' ? guid.substr(1, 36) : guid;
    r = test::RunFfs(options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "earlyio image ffs: " + good + ": its name " + bare + " " + why + "\n");
    // A raw file (type 0x01) under the refused name is given to insert directly, bypassing ffs.
    std::string named = WriteBytes("named.ffs", test::File(G(bare.c_str()), 0x01, Bytes(8, 0)));
    r = test::RunInsert(test::InsertArgs{
        .image = image, .volume = kVolume, .files = {named}, .output = "/dev/null"});
    EXPECT_EQ(r.err, "earlyio image insert: " + named + ": its name " + bare + " " + why + "\n");
  }
  // Section alignment 8 needs no data-alignment attribute (every file is 8-aligned); 16 does.
  for (auto [alignment, attributes] : {std::pair{8u, 0x00}, std::pair{16u, 0x08}}) {
    Bytes pe32(0x200, 0x90);
    test::StampPe32Headers(pe32, alignment);
    Bytes file = fwimage::BuildPeimFile({G(kVolume), "A", pe32, {}, std::nullopt});
    EXPECT_EQ(file[0x13], attributes) << alignment;
  }
}

// JSON never carries UTF-8-encoded surrogates: an output path that holds them (insert) and a
// user-interface name with a lone UTF-16 surrogate (list) come out as U+FFFD, valid JSON.
TEST(ImageCommand, JsonHoldsNoEncodedSurrogates) {
  const std::string fffd = "\xef\xbf\xbd";
  std::string pe = WriteBytes("surrogate.efi", Pe32());
  std::string ffs = ::testing::TempDir() + std::to_string(getpid()) + "_surrogate.ffs";
  ASSERT_EQ(test::RunFfs(FfsOptions(pe, ffs)).status, 0);
  std::string image = WriteBytes("surrogate_image.fd", SmallImage());
  std::string stem = ::testing::TempDir() + std::to_string(getpid()) + "_out";
  test::ProgramRun r =
      test::RunInsert(test::InsertArgs{.image = image,
                                       .volume = kVolume,
                                       .files = {ffs},
                                       .output = stem + "\xed\xa0\x80\xed\xbf\xbf.fd",
                                       .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json insert;
  ASSERT_NO_THROW(insert = nlohmann::json::parse(r.out)) << r.out;
  EXPECT_EQ(insert["output"], stem + fffd + fffd + fffd + fffd + fffd + fffd + ".fd");

  // "a", D800, "b", DFFF, "c", then the pair D83D DE00 (U+1F600), then the terminating 0.
  Bytes ui;
  // Lone D800 and DFFF become U+FFFD, and the pair D83D DE00 is decoded as one character.
  for (uint16_t unit : {0x61, 0xd800, 0x62, 0xdfff, 0x63, 0xd83d, 0xde00, 0}) {
    ui.push_back(static_cast<uint8_t>(unit));
    ui.push_back(static_cast<uint8_t>(unit >> 8));
  }
  std::string lone = WriteBytes(
      "surrogate_ui.ffs",
      test::File(G("0EEEEEEE-0000-0000-0000-000000000001"), 0x06,
                 test::Stream({test::Section(0x1b, {0x06, 0x08}), test::Section(0x15, ui)})));
  // A lone FFS file lists under the key "file" rather than "volumes".
  r = test::RunInProcess(earlyio::RunImageList,
                         earlyio::ImageListOptions{.image = lone, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json list;
  ASSERT_NO_THROW(list = nlohmann::json::parse(r.out)) << r.out;
  EXPECT_EQ(list["file"]["ui_name"], "a" + fffd + "b" + fffd + "c\xf0\x9f\x98\x80");
}

// `--json` for list and insert; a lone FFS file listed; a braced GUID for --volume.
TEST(ImageCommand, JsonAndLoneFiles) {
  std::string pe = WriteBytes("json.efi", Pe32());
  std::string ffs = ::testing::TempDir() + std::to_string(getpid()) + "_json.ffs";
  ASSERT_EQ(test::RunFfs(FfsOptions(pe, ffs)).status, 0);
  std::string image = WriteBytes("json_image.fd", SmallImage());
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_json_out.fd";
  // A braced lowercase GUID reaches the volume, and the report names it uppercase.
  test::ProgramRun r =
      test::RunInsert(test::InsertArgs{.image = image,
                                       .volume = "{0aaaaaaa-0000-0000-0000-000000000000}",
                                       .files = {ffs},
                                       .output = out,
                                       .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"volume\":\"0AAAAAAA-0000-0000-0000-000000000000\",\"raised_alignment\":128,"
            "\"output\":\"" +
                out +
                "\",\"files\":[{\"name\":\"5AC4B368-CADB-4D6F-B5F3-418032A85FBB\","
                "\"offset\":232,\"offset_hex\":\"0x000000e8\"}]}\n");
  r = test::RunInProcess(earlyio::RunImageList,
                         earlyio::ImageListOptions{.image = out, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  // Checks the JSON in pieces: 3264 is the free 0xcc0, 232 is the offset 0xe8, and 596 is the size
  // 0x254 seen in the text listing.
  for (const char* part :
       {"{\"volumes\":[{\"name\":\"0AAAAAAA-0000-0000-0000-000000000000\",\"index\":1,\"offset\":0,"
        "\"offset_hex\":\"0x00000000\",\"container\":\"image\",\"size\":4096,",
        "\"free\":3264,\"erase_polarity\":1,\"faults\":[],\"files\":[",
        "{\"name\":\"5AC4B368-CADB-4D6F-B5F3-418032A85FBB\",\"offset\":232,"
        "\"offset_hex\":\"0x000000e8\",\"type\":6,"
        "\"type_name\":\"PEIM\",\"size\":596,\"header_checksum_ok\":true,"
        "\"data_checksum_ok\":true,\"deleted\":false,\"state\":\"valid\",\"ui_name\":"
        "\"EarlyIoInit\",\"version\":\"\",\"lzma_sections\":0,"
        "\"faults\":[],\"sections\":[{\"offset\":0,\"offset_hex\":\"0x00000000\",\"size\":6,"
        "\"type\":27,"
        "\"type_name\":\"PEI dependency\",\"faults\":[],\"sections\":[]},",
        "\"padding\":[],\"bad_checksums\":0,\"damage\":0,\"not_read\":0}\n"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
  // A lone FFS file: its header and every section; a damaged one exits with 2.
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = ffs});
  ASSERT_EQ(r.status, 0) << r.err;
  // Sections follow 4-aligned. Dependency (6 bytes) at 0 puts the next at 8, and raw 0x14 reaches
  // 0x1c. PE32 is the 0x200 image plus a 4-byte header (0x204). UI 0x1c ends at 0x23c, and 0x23c
  // plus the 0x18 file header is 0x254.
  EXPECT_EQ(r.out,
            "file 5AC4B368-CADB-4D6F-B5F3-418032A85FBB  at 0x00000000  PEIM  size 0x00000254  "
            "checksums ok  \"EarlyIoInit\"\n"
            "  section at 0x00000000  PEI dependency  size 0x00000006\n"
            "  section at 0x00000008  raw  size 0x00000014\n"
            "  section at 0x0000001c  PE32  size 0x00000204\n"
            "  section at 0x00000220  user interface  size 0x0000001c\n");
  std::string text = test::ReadFile(ffs);
  // The first section's header follows the 24-byte file header. Its size's low bytes at 0x18-0x19
  // become 0xffff, while only 0x254-0x18 = 0x23c bytes remain.
  text[0x18] = static_cast<char>(0xff);  // the first section's size runs past the end
  text[0x19] = static_cast<char>(0xff);
  std::string broken = WriteBytes("broken.ffs", Bytes(text.begin(), text.end()));
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = broken});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("  FAULT: section at 0x0: size 0xffff runs past the end (0x23c bytes left)"),
            std::string::npos)
      << r.out;
}

// Text sections: C1 control characters are shown as C0 ones are; UTF-8 input refuses an
// overlong 4-byte form. A file whose state marks its header invalid is skipped like a deleted
// one, under either erase polarity.
TEST(ImageCommand, TextAndFileStates) {
  // C1 controls 0x85 and 0x9f and the C0 escape 0x1b each print as '?'. 0xa0 is not a control, so
  // it stays as UTF-8 C2 A0.
  Bytes ui = {'a', 0, 0x85, 0, 0x9f, 0, 0x1b, 0, 0xa0, 0, 0, 0};
  EXPECT_EQ(fwimage::ReadUtf16(ui), "a???\xC2\xA0");
  // F0 8F BF BF is an overlong 4-byte form of U+FFFF, so it is refused. F0 90 80 80, the smallest
  // code point a 4-byte form may hold, is accepted.
  EXPECT_THROW(fwimage::Utf16("\xF0\x8F\xBF\xBF"), fwimage::FormatError);
  EXPECT_NO_THROW(fwimage::Utf16("\xF0\x90\x80\x80"));
  for (bool polarity : {true, false}) {
    Bytes file = test::File(G("00000001-0000-0000-0000-000000000000"), 0x06,
                            test::Stream({test::Section(0x1b, {0x06, 0x08})}), 0x40, polarity);
    // 0x20 is the header-invalid state bit. Under erase polarity 1, the state is stored inverted,
    // hence the ~ below.
    uint8_t state = 0x07 | 0x20;  // valid, and its header invalid
    file[0x17] = polarity ? static_cast<uint8_t>(~state) : state;
    fwimage::ImageTree tree =
        fwimage::ReadImage(test::Volume(G(kVolume), 0x1000, {file}, polarity), {});
    ASSERT_EQ(tree.volumes[0].files.size(), 1u);
    EXPECT_TRUE(tree.volumes[0].files[0].entry.deleted) << polarity;
    // The same file with only the valid bits must be read as present under both polarities.
    file[0x17] = polarity ? static_cast<uint8_t>(~0x07) : 0x07;
    tree = fwimage::ReadImage(test::Volume(G(kVolume), 0x1000, {file}, polarity), {});
    EXPECT_FALSE(tree.volumes[0].files[0].entry.deleted) << polarity;
  }
}

// Through the program itself: a bad option.
TEST(ImageCommand, ProgramExitStatus) {
  // "x" is not a form --volume accepts, so the program exits 2 with one line.
  test::ProgramRun r = test::RunProgram("image insert /dev/null --volume x");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
}

}  // namespace

namespace {

// An NVRAM volume of 0x1000 bytes, its authenticated store at 0x48 (0x800 bytes, formatted,
// healthy) holding one variable, "Lang" of the global vendor (NV+BS+RT, 4 bytes), then `extra`
// where the next variable would start.
Bytes NvramImage(const Bytes& extra = {}) {
  // Attributes 7 print as NV+BS+RT, and the listing puts this variable at 0x64 with size 74.
  Bytes var = test::Variable(
      {u"Lang", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", 7, {'e', 'n', 'g', 0}}, true);
  // Anything in extra lands where the free space begins. The variable ends at 0x64+0x4a = 0xae,
  // which is 4-aligned to 0xb0, the offset the damage check reports.
  var.insert(var.end(), extra.begin(), extra.end());
  return test::NvramVolume(var, true, 0x800, 0x1000);
}

}  // namespace

// An NVRAM volume's variable store in the listing, text and JSON; an unnamed volume shows the
// --volume form that reaches it.
TEST(ImageCommand, ListShowsVariableStoresAndTheFormThatReachesAVolume) {
  Bytes image = NvramImage();
  Bytes ffs_volume = SmallImage();
  // Appends SmallImage after the 0x1000-byte NVRAM volume, so it becomes index 2 at offset 0x1000.
  image.insert(image.end(), ffs_volume.begin(), ffs_volume.end());
  std::string path = WriteBytes("nvram.fd", image);
  test::ProgramRun r =
      test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = path});
  ASSERT_EQ(r.status, 0) << r.err;
  // Free 0x798 is the 0x800 store minus 0xb0-0x48 = 0x68 used. Free 0xf70 in the second volume is
  // 0x1000 minus the PEIM's end 0x8e rounded to 0x90.
  EXPECT_EQ(r.out,
            "volume (unnamed) (--volume index:1)  at 0x00000000 of the image  size 0x00001000  "
            "file system FFF12B8D-7696-4C8B-A985-2747075B4F50 (NVRAM)\n"
            "  variable store at 0x00000048  authenticated  size 0x00000800  free 0x00000798  "
            "format 0x5a, state 0xfe\n"
            "    variable \"Lang\"  8BE4DF61-93CA-11D2-AA0D-00E098032B8C  at 0x00000064  "
            "attributes 0x00000007 NV+BS+RT  data 0x00000004  added\n"
            "volume 0AAAAAAA-0000-0000-0000-000000000000  at 0x00001000 of the image  size "
            "0x00001000  free 0x00000f70  FFS2, erase polarity 1\n"
            "  file 0EEEEEEE-0000-0000-0000-000000000000  at 0x00000060  PEIM  size 0x0000002e  "
            "checksums ok  \"Peim\"\n");
  r = test::RunInProcess(earlyio::RunImageList,
                         earlyio::ImageListOptions{.image = path, .json = true});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find(
          "{\"name\":null,\"index\":1,\"offset\":0,\"offset_hex\":\"0x00000000\",\"container\":"
          "\"image\",\"size\":4096,"
          "\"file_system\":\"FFF12B8D-7696-4C8B-A985-2747075B4F50\",\"read\":true,"
          "\"variable_store\":{\"offset\":72,\"offset_hex\":\"0x00000048\",\"signature\":"
          "\"AAF32C78-947B-439A-A180-"
          "2E144EC37792\",\"authenticated\":true,\"size\":2048,\"format\":90,\"state\":254,"
          "\"free\":1944,\"faults\":[],\"variables\":[{\"offset\":100,"
          "\"offset_hex\":\"0x00000064\",\"name\":\"Lang\","
          "\"vendor\":\"8BE4DF61-93CA-11D2-AA0D-00E098032B8C\",\"attributes\":7,"
          "\"data_size\":4,\"size\":74,\"state\":63,\"state_name\":\"added\",\"faults\":[]}]}"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"name\":\"0AAAAAAA-0000-0000-0000-000000000000\",\"index\":2,"),
            std::string::npos);

  // Data where the free space should be erased: marked under the store, exit 2.
  std::string damaged = WriteBytes("nvram_bad.fd", NvramImage({0x00}));
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = damaged});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("  variable store at 0x00000048  authenticated  size 0x00000800  free "
                       "0x00000798  format 0x5a, state 0xfe\n"
                       "    FAULT: variable store: free space holds data at 0xb0\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "earlyio image list: " + damaged + ": 1 fault\n");
}

// A file's name with a control character is named escaped in a message, as a value is: a
// newline or an escape in it cannot cut the line or drive the terminal.
TEST(ImageCommand, AFileNameIsEscapedInMessages) {
  const std::string missing = ::testing::TempDir() + "no\nsuch\x1b[2J.fd";
  test::ProgramRun r =
      test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = missing});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "earlyio image list: " + ::testing::TempDir() +
                       "no\\u000asuch\\u001b[2J.fd: cannot be read: No such file or directory\n");
}

// --volume index:N takes an index of two digits: in twelve volumes, index:10 and index:12
// name the tenth and the twelfth, and the file changes nothing outside the volume named.
TEST(ImageCommand, InsertByATwoDigitIndex) {
  Bytes image;
  // Twelve unnamed volumes back to back, each 0x1000 bytes, so volume N starts at 0x1000*(N-1).
  for (int i = 0; i < 12; ++i) {
    Bytes volume = test::UnnamedVolume(0x1000, {});
    image.insert(image.end(), volume.begin(), volume.end());
  }
  std::string path = WriteBytes("idx12_image.fd", image);
  std::string pe = WriteBytes("idx12.efi", Pe32());
  std::string ffs = ::testing::TempDir() + std::to_string(getpid()) + "_idx12.ffs";
  ASSERT_EQ(test::RunFfs(FfsOptions(pe, ffs)).status, 0);
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_idx12_out.fd";
  for (size_t index : {10u, 12u}) {
    SCOPED_TRACE(index);
    const std::string name = "index:" + std::to_string(index);
    test::ProgramRun r = test::RunInsert(
        test::InsertArgs{.image = path, .volume = name, .files = {ffs}, .output = out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("into volume " + name + " at "), std::string::npos) << r.out;
    Bytes written = fwimage::ReadWholeFile(out);
    ASSERT_EQ(written.size(), image.size());
    // For index 10, the changed volume is the one at 0x9000, and for 12 it is the one at 0xb000.
    const size_t first = 0x1000 * (index - 1);
    // Compares every 0x1000 block with the input and requires a change in exactly the named one.
    for (size_t at = 0; at < image.size(); at += 0x1000) {
      const bool changed =
          !std::equal(image.begin() + at, image.begin() + at + 0x1000, written.begin() + at);
      EXPECT_EQ(changed, at == first) << "volume at " << at;
    }
  }
}

// --volume by index reaches the unnamed volume; the file's 128-byte alignment raises the
// volume's, and the report says so; --any-machine puts an x64 PEIM under an i386 PEI core and
// the listing marks it.
TEST(ImageCommand, InsertByIndexRaisesAlignmentAndOverridesTheMachine) {
  Bytes image = SmallImage();
  Bytes unnamed = test::UnnamedVolume(0x1000, {});
  image.insert(image.end(), unnamed.begin(), unnamed.end());
  std::string path = WriteBytes("idx_image.fd", image);
  std::string pe = WriteBytes("idx.efi", Pe32());
  std::string ffs = ::testing::TempDir() + std::to_string(getpid()) + "_idx.ffs";
  ASSERT_EQ(test::RunFfs(FfsOptions(pe, ffs)).status, 0);
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_idx_out.fd";
  // index:2 reaches the appended unnamed volume at 0x1000, which has no name to give.
  test::ProgramRun r = test::RunInsert(
      test::InsertArgs{.image = path, .volume = "index:2", .files = {ffs}, .output = out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "raised the alignment of volume index:2 to 0x80\n"
            "inserted file 5AC4B368-CADB-4D6F-B5F3-418032A85FBB into volume index:2 at "
            "0x000000e8, not named in an apriori file\n");
  Bytes written = fwimage::ReadWholeFile(out);
  // The volume's attributes at 0x2c keep log2 of its alignment in bits 16-20. The default
  // 0x0004FEFF promises 0x10, and 0x0007FEFF promises 0x80.
  EXPECT_EQ(fwimage::Le32(written, 0x1000 + 0x2c), 0x0007FEFFu);
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = out});
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  // An x64 PEIM under an i386 PEI core, by offset, with the override: listed with its mark.
  Bytes core_pe = Pe32();
  Bytes x64_pe = Pe32();
  test::Put(x64_pe, 0x84, 0x8664, 2);
  Bytes with_core = test::Volume(G(kVolume), 0x1000,
                                 {test::File(G("0C000000-0000-0000-0000-000000000001"), 0x04,
                                             test::Stream({test::Section(0x10, core_pe)}))});
  std::string core_path = WriteBytes("idx_core.fd", with_core);
  std::string x64 = WriteBytes(
      "idx_x64.ffs",
      test::File(G("0F000000-0000-0000-0000-000000000001"), 0x06,
                 test::Stream({test::Section(0x1b, {0x06, 0x08}), test::Section(0x10, x64_pe)})));
  // "0x0" names the volume by its offset. any_machine lets the x64 PEIM in, and listing that image
  // then exits 2 with the mismatch as a fault.
  r = test::RunInsert(test::InsertArgs{
      .image = core_path, .volume = "0x0", .files = {x64}, .output = out, .any_machine = true});
  ASSERT_EQ(r.status, 0) << r.err;
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = out});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("PEIM  size 0x00000224  checksums ok\n"
                       "    FAULT: machine 0x8664 (x64) differs from 0x014c (i386) of the PEI "
                       "core 0C000000-0000-0000-0000-000000000001 in volume " +
                       std::string(kVolume) + "\n"),
            std::string::npos)
      << r.out;
}

// A volume's place bounds the alignment insert may give it: at the image's offset 0 that is the
// image's size. A file asking what the volume already promises changes nothing. --volume OFFSET
// names a volume of the image itself, never one inside a file at that offset of the file's data.
TEST(ImageCommand, InsertHonoursTheVolumesPlace) {
  // A RAW file whose data asks for 0x80 (alignment code 2).
  std::string file = WriteBytes(
      "place.ffs", test::File(G("0F000000-0000-0000-0000-000000000002"), 0x01, {1, 2, 3, 4}, 0x10));
  // Sets the volume's attributes and repairs its header checksum, so the image still reads as
  // sound.
  auto with_alignment = [](Bytes volume, uint32_t attributes) {
    test::Put(volume, 0x2C, attributes, 4);
    test::FixVolumeChecksum(volume);
    return volume;
  };
  // A volume at 0x1000 whose one file holds, at 0x8 of its data, a volume of its own.
  Bytes nested = test::UnnamedVolume(0x800, {});
  Bytes holder = test::Volume(
      G("0BBBBBBB-0000-0000-0000-000000000000"), 0x1000,
      {test::File(G("0E000000-0000-0000-0000-000000000004"), 0x0B,
                  test::Stream({test::Section(0x19, {}), test::Section(0x17, nested)}))});
  Bytes two = test::Volume(G(kVolume), 0x1000, {});
  two.insert(two.end(), holder.begin(), holder.end());
  Bytes padded = test::Volume(G(kVolume), 0x1000, {});
  // An image of 0x1040 bytes: the largest power of two dividing 0x1040 is 0x40, so a volume at
  // offset 0 can promise no more.
  padded.resize(0x1040, 0xFF);
  struct Case {
    const char* what;
    Bytes image;
    std::string volume;
    std::string said;     // on stdout (inserted) or stderr (refused)
    uint32_t attributes;  // of the volume at 0 afterwards
  } cases[] = {
      {"an image of 0x1000: raised", test::Volume(G(kVolume), 0x1000, {}), "0x0",
       "raised the alignment of volume 0x0 to 0x80\n", 0x0007FEFF},
      {"already promised: nothing raised",
       with_alignment(test::Volume(G(kVolume), 0x1000, {}), 0x0007FEFF), "0x0", "", 0x0007FEFF},
      {"an image of 0x1040: refused", padded, "0x0",
       "a file asks for alignment 0x80, more than volume " + std::string(kVolume) +
           " promises (0x10), and where it lies it can promise only 0x40",
       0},
      {"the image's volume at 0x1000", two, "0x1000",
       "raised the alignment of volume 0x1000 to 0x80\n", 0x0004FEFF},
      {"no volume of the image at 0x8", two, "0x8",
       "no volume starts at 0x8 of the image (a volume inside a file is reached by name or "
       "index)",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = WriteBytes("place.fd", c.image);
    std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_place_out.fd";
    std::filesystem::remove(out);
    test::ProgramRun r = test::RunInsert(
        test::InsertArgs{.image = path, .volume = c.volume, .files = {file}, .output = out});
    // attributes 0 marks a case that must be refused: exit 2, one line naming the image, and no
    // output file.
    if (c.attributes == 0) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "earlyio image insert: " + path + ": " + c.said + "\n");
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, c.said.size()), c.said);
    // Nothing after the expected prefix may report another raise. In the "already promised" case,
    // that means no raise at all.
    EXPECT_EQ(r.out.find("raised", c.said.size()), std::string::npos) << r.out;
    Bytes written = fwimage::ReadWholeFile(out);
    // Reads the attributes of the volume at offset 0. When the insert went to the volume at
    // 0x1000, they stay at the default 0x0004FEFF.
    EXPECT_EQ(fwimage::Le32(written, 0x2C), c.attributes);
    r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = out});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
}
