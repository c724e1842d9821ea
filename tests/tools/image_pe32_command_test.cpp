// SPDX-License-Identifier: Apache-2.0
// `earlyio image pe32`: an ELF executable linked by the build (tests/fwimage/elf_fixtures)
// becomes a PE32 that `earlyio image ffs` takes as it is and `image list` reads without a fault;
// what cannot be converted is one line on stderr, exit status 2 and no output file.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tool_run.h"
#include "tools/commands/image_command.h"

namespace {

const std::string kFixtures = EARLYIO_ELF_FIXTURES;

class ImagePe32Command : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kFixtures.empty()) {
      GTEST_SKIP() << "no ELF executables to convert: the build found no GCC or GNU ld";
    }
  }
};

TEST_F(ImagePe32Command, TheImageGoesIntoAPeimFileAsItIs) {
  std::string efi = test::WriteTempFile("elf.efi", "");
  std::string ffs = test::WriteTempFile("elf.ffs", "");
  test::ProgramRun r = test::RunProgram("image pe32 --elf " + kFixtures + "/low.elf -o " + efi);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  r = test::RunProgram("image ffs --pe32 " + efi +
                       " --guid 30D19471-EC77-4647-85C7-62FF8A68DDEC --name Fixture -o " + ffs);
  EXPECT_EQ(r.status, 0) << r.err;
  r = test::RunProgram("image list " + ffs);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("PE32  size 0x"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("FAULT"), std::string::npos) << r.out;

  // The same bytes through standard input and output.
  earlyio::ImagePe32Options options{"-", "-"};
  test::ProgramRun piped =
      test::RunInProcess(&earlyio::RunImagePe32, options, test::ReadFile(kFixtures + "/low.elf"));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, test::ReadFile(efi));
}

TEST_F(ImagePe32Command, ARefusalNamesTheFileAndWritesNothing) {
  std::string efi = ::testing::TempDir() + "refused.efi";
  std::filesystem::remove(efi);
  std::string elf = kFixtures + "/no_relocs.elf";
  test::ProgramRun r = test::RunProgram("image pe32 --elf " + elf + " -o " + efi);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "earlyio image pe32: " + elf +
                       ": no relocations kept: link with --emit-relocs so that the image can be "
                       "moved\n");
  EXPECT_FALSE(std::filesystem::exists(efi));
}

}  // namespace
