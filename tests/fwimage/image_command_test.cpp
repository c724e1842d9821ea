// `earlyio image`: refusals are one line on stderr with exit status 2 and leave no output file;
// a write that fails (a full disk) is a refusal too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "fwimage/file_io.h"
#include "support/pi_builder.h"
#include "support/tool_run.h"
#include "tools/commands/image_command.h"

namespace {

using fwimage::Bytes;
using test::G;

// Name of the one volume SmallImage builds. Every insert case targets it, and the listing shows it
// at offset 0.
const char* kVolume = "0AAAAAAA-0000-0000-0000-000000000000";

// Returns the path test::WriteTempFile gives back, so the result can go straight into option
// fields that take file paths.
std::string WriteBytes(const std::string& name, const Bytes& bytes) {
  return test::WriteTempFile(name, std::string(bytes.begin(), bytes.end()));
}

Bytes Pe32() {
  Bytes pe(0x200, 0x90);
  test::StampPe32Headers(pe, 32);
  return pe;
}

// The listing in FfsThenInsertThenList puts this PEIM at 0x60 with size 0x2e, and the refusal
// tests alter bytes counted from that 0x60.
Bytes SmallImage() {
  Bytes peim = test::File(G("0EEEEEEE-0000-0000-0000-000000000000"), 0x06,
                          test::Stream({test::Section(0x1B, {0x06, 0x08}), test::Ui("Peim")}));
  return test::Volume(G(kVolume), 0x1000, {peim});
}

earlyio::ImageFfsOptions FfsOptions(const std::string& pe32, const std::string& output,
                                    std::vector<std::string> depex = {"true"}) {
  earlyio::ImageFfsOptions options;
  options.pe32 = pe32;
  options.guid = "5AC4B368-CADB-4D6F-B5F3-418032A85FBB";
  options.name = "EarlyIoInit";
  options.depex = std::move(depex);
  options.output = output;
  return options;
}

// True only when the text's single newline is its last character: "x\n" passes, while "x", "" and
// "x\ny\n" fail.
bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST(ImageCommand, FfsThenInsertThenList) {
  std::string pe = WriteBytes("cmd.efi", Pe32());
  // This path is only composed here, not created: RunImageFfs writes it, and the insert below then
  // reads it as an input file.
  std::string ffs = ::testing::TempDir() + std::to_string(getpid()) + "_cmd.ffs";
  test::ProgramRun r = test::RunInProcess(earlyio::RunImageFfs, FfsOptions(pe, ffs));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string image = WriteBytes("cmd_image.fd", SmallImage());
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_cmd_out.fd";
  r = test::RunInProcess(earlyio::RunImageInsert,
                         earlyio::ImageInsertOptions{
                             .image = image, .volume = kVolume, .files = {ffs}, .output = out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = out});
  ASSERT_EQ(r.status, 0) << r.err;
  // Worked numbers: the PEIM ends at 0x60+0x2e = 0x8e, which rounds up to 8 as 0x90, where the pad
  // starts. 0x90+0x58 = 0xe8 puts the new file there. 0xe8+0x254 = 0x33c rounds up to 0x340, and
  // 0x1000-0x340 = 0xcc0 is the free space shown.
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

TEST(ImageCommand, RefusalsAreOneLineAndWriteNothing) {
  std::string image = WriteBytes("ref_image.fd", SmallImage());
  Bytes broken = SmallImage();
  // Raising byte 0x10 of the PEIM is what makes the insert refuse with a wrong header checksum.
  broken[0x60 + 0x10] += 1;
  std::string broken_image = WriteBytes("ref_broken.fd", broken);
  std::string ffs = WriteBytes(
      "ref.ffs", test::File(G("00000001-0000-0000-0000-000000000000"), 0x06,
                            test::Stream({test::Section(0x1B, {0x06, 0x08})}), 0x40, false));
  // Same name as the PEIM already in SmallImage, so the insert refuses it as already present.
  std::string dup = WriteBytes(
      "ref_dup.ffs", test::File(G("0EEEEEEE-0000-0000-0000-000000000000"), 0x06,
                                test::Stream({test::Section(0x1B, {0x06, 0x08})}), 0x40, false));
  // 0x3000 bytes of 0x5A, with no firmware volume header anywhere in them.
  std::string random = WriteBytes("ref_random.bin", Bytes(0x3000, 0x5A));
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_ref_out.fd";
  struct Case {
    earlyio::ImageInsertOptions options;
    // Written without the "earlyio image insert: " prefix and the trailing newline, which the loop
    // adds before comparing.
    std::string message;
  } cases[] = {
      {{random, kVolume, {ffs}, false, out},
       random + ": not a flash image: it holds no firmware volume"},
      {{broken_image, kVolume, {ffs}, false, out},
       broken_image + ": file 0EEEEEEE-0000-0000-0000-000000000000 in volume " + kVolume +
           ": header checksum is wrong"},
      {{image, kVolume, {dup}, false, out},
       image + ": file 0EEEEEEE-0000-0000-0000-000000000000 is already in volume " + kVolume},
      {{image, kVolume, {ffs}, true, out},
       image + ": volume " + std::string(kVolume) + " has no PEI apriori file"},
      {{image, "not-a-guid", {ffs}, false, out},
       "--volume: 'not-a-guid' is not a GUID (8-4-4-4-12 hexadecimal digits)"},
      {{image, kVolume, {"/nonexistent.ffs"}, false, out},
       "cannot read /nonexistent.ffs: No such file or directory"},
      {{image, kVolume, {ffs}, false, "/dev/full"},
       "cannot write /dev/full: No space left on device"},
      {{image, kVolume, {ffs}, false, "/nonexistent-dir/out.fd"},
       "cannot write /nonexistent-dir/out.fd: No such file or directory"},
  };
  for (const Case& c : cases) {
    // Removing the output first means a file left by an earlier case cannot make the existence
    // check at the end of the loop fail.
    std::filesystem::remove(out);
    test::ProgramRun r = test::RunInProcess(earlyio::RunImageInsert, c.options);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "earlyio image insert: " + c.message + "\n");
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
  // No temporary file is left beside the output either.
  for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir())) {
    // Matches by substring, so any name in TempDir containing "_ref_out.fd.tmp" fails the test,
    // whichever case left it.
    EXPECT_EQ(entry.path().string().find("_ref_out.fd.tmp"), std::string::npos);
  }
}

TEST(ImageCommand, FfsAndListRefusals) {
  std::string not_pe = WriteBytes("not_pe.efi", Bytes(0x100, 0));
  test::ProgramRun r = test::RunInProcess(earlyio::RunImageFfs, FfsOptions(not_pe, "/dev/null"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "earlyio image ffs: " + not_pe + ": not a PE32 image: no MZ header\n");
  std::string pe = WriteBytes("full.efi", Pe32());
  // With "1" after it, "true" is read as a GUID and refused. That refusal is reported instead of
  // the failing write to /dev/full, so the depex is checked before anything is written.
  r = test::RunInProcess(earlyio::RunImageFfs, FfsOptions(pe, "/dev/full", {"true", "1"}));
  EXPECT_EQ(r.err,
            "earlyio image ffs: --depex: 'true' is not a GUID (8-4-4-4-12 hexadecimal digits)\n");
  // Same PE32 with the default depex {"true"}: this time the only fault is the full device.
  r = test::RunInProcess(earlyio::RunImageFfs, FfsOptions(pe, "/dev/full"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "earlyio image ffs: cannot write /dev/full: No space left on device\n");
  Bytes broken = SmallImage();
  // Raising byte 0x11 instead breaks the data checksum. The listing still goes to stdout with its
  // BAD mark, and stderr gives the count of bad checksums.
  broken[0x60 + 0x11] += 1;
  std::string path = WriteBytes("list_broken.fd", broken);
  r = test::RunInProcess(earlyio::RunImageList, earlyio::ImageListOptions{.image = path});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("BAD data checksum"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "earlyio image list: " + path + ": 1 bad checksum\n");
}

// Through the program itself: a bad option, and a listing that cannot be written.
TEST(ImageCommand, ProgramExitStatus) {
  // "x" is not a GUID, so this is refused with the status 2 that every refusal gets, on one line
  // of stderr.
  test::ProgramRun r = test::RunProgram("image insert /dev/null --volume x");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  std::string image = WriteBytes("prog_image.fd", SmallImage());
  std::string err = ::testing::TempDir() + std::to_string(getpid()) + "_prog.err";
  int status = std::system(
      (std::string(EARLYIO_BINARY) + " image list " + image + " >/dev/full 2>" + err).c_str());
  // A standard output that cannot be written exits with 1, apart from the 2 that refusals use.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(test::ReadFile(err), "earlyio: standard output: No space left on device\n");
}

}  // namespace
