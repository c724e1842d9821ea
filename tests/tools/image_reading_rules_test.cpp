// SPDX-License-Identifier: Apache-2.0
// How `earlyio image` reads the corners of the format: apriori files and deleted files,
// nesting and decoding budgets, empty sections, padding between volumes, checksum states in the
// listing, its JSON and its exit reason, and what insert and ffs report. Each image is built
// here with the one feature or fault its case needs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "fwimage/image_reader.h"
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
using test::WriteImage;

const char* kVolume = "0A000000-0000-0000-0000-000000000000";
const char* kOther = "0B000000-0000-0000-0000-000000000000";
const char* kPeiApriori = test::kPeiAprioriName;
const char* kDxeApriori = test::kDxeAprioriName;
const char* kFirst = "0E000000-0000-0000-0000-000000000001";
const char* kSecond = "0E000000-0000-0000-0000-000000000002";
const char* kThird = "0E000000-0000-0000-0000-000000000003";

test::ProgramRun List(const Bytes& image, bool json = false) {
  return test::ListImage(WriteImage("rules.fd", image), json);
}

// A file's state in positive logic, stored for erase polarity 1.
Bytes WithState(Bytes file, uint8_t bits) {
  file[0x17] = static_cast<uint8_t>(~bits);
  return file;
}

Bytes Apriori(const char* name, std::initializer_list<const char*> listed) {
  return test::File(G(name), 0x02, test::Section(0x19, Names(listed)));
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A deleted apriori file orders nothing, before or after the live one: its files carry no
// apriori mark and the order shown is the live file's alone.
TEST(ImageReadingRules, ADeletedAprioriFileOrdersNothing) {
  const Bytes deleted = WithState(Apriori(kPeiApriori, {kFirst}), 0x17);
  const Bytes live = Apriori(kPeiApriori, {kSecond});
  const Bytes first = Module(kFirst, 0x06, "First"), second = Module(kSecond, 0x06, "Second");
  struct Case {
    const char* what;
    std::vector<Bytes> files;
    bool ordered;  // a live apriori file names the second module
  } cases[] = {
      {"deleted alone", {deleted, first, second}, false},
      {"deleted after the live one", {live, deleted, first, second}, true},
      {"deleted before the live one", {deleted, live, first, second}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramRun r = List(test::Volume(G(kVolume), 0x1000, c.files));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "checksums ok  \"First\"\n")) << r.out;
    EXPECT_TRUE(Has(r.out, c.ordered ? "checksums ok  \"Second\"  PEI apriori 1\n"
                                     : "checksums ok  \"Second\"\n"))
        << r.out;
    EXPECT_EQ(Has(r.out,
                  "PEI apriori file, dispatched first in this order:\n"
                  "    1  0E000000-0000-0000-0000-000000000002  \"Second\"\n"),
              c.ordered)
        << r.out;
    EXPECT_FALSE(Has(r.out, "0E000000-0000-0000-0000-000000000001  \"First\"")) << r.out;
    r = List(test::Volume(G(kVolume), 0x1000, c.files), true);
    EXPECT_TRUE(Has(r.out, c.ordered ? "\"pei_apriori\":[\"" + std::string(kSecond) + "\"]"
                                     : "\"pei_apriori\":[]"))
        << r.out;
  }
}

// Every state of the file-state machine (the highest state bit set, stored inverted with erase
// polarity 1), as the listing shows it: only a file whose data is valid, marked for update or
// not, is live (its apriori mark shows it dispatched); only the checksums its state says were
// written are checked; a state no file system writes is a fault.
TEST(ImageReadingRules, EveryFileStateIsShown) {
  struct Case {
    uint8_t bits;
    const char* shown;  // after the size
    const char* json;   // the checksums and the state
    const char* fault;  // or nullptr
  } cases[] = {
      {0x07, "checksums ok  \"M\"  PEI apriori 1\n",
       "\"header_checksum_ok\":true,\"data_checksum_ok\":true,\"deleted\":false,\"state\":"
       "\"valid\"",
       nullptr},
      {0x0f, "checksums ok  marked for update  \"M\"  PEI apriori 1\n",
       "\"data_checksum_ok\":true,\"deleted\":false,\"state\":\"marked for update\"", nullptr},
      {0x03, "header checksum ok  data not valid\n",
       "\"header_checksum_ok\":true,\"data_checksum_ok\":null,\"deleted\":true,"
       "\"state\":\"data not valid\"",
       nullptr},
      {0x01, "header under construction\n",
       "\"header_checksum_ok\":null,\"data_checksum_ok\":null,\"deleted\":true,"
       "\"state\":\"header under construction\"",
       nullptr},
      {0x17, "checksums ok  deleted\n", "\"deleted\":true,\"state\":\"deleted\"", nullptr},
      {0x1f, "checksums ok  deleted\n", "\"deleted\":true,\"state\":\"deleted\"", nullptr},
      {0x21, "header invalid\n", "\"header_checksum_ok\":null,\"data_checksum_ok\":null", nullptr},
      {0x27, "header invalid\n", "\"deleted\":true,\"state\":\"header invalid\"", nullptr},
      {0x00, "no state\n", "\"deleted\":true,\"state\":\"no state\"",
       "state 0xff is impossible: no state bit set"},
      {0x06, "checksums ok  \"M\"  PEI apriori 1\n", "\"state\":\"valid\"",
       "state 0xf9 is impossible: data valid without header construction"},
      {0x05, "checksums ok  \"M\"  PEI apriori 1\n", "\"state\":\"valid\"",
       "state 0xfa is impossible: data valid without header valid"},
      {0x0b, "checksums ok  marked for update  \"M\"  PEI apriori 1\n",
       "\"state\":\"marked for update\"",
       "state 0xf4 is impossible: marked for update without data valid"},
      {0x13, "header checksum ok  deleted\n", "\"data_checksum_ok\":null", nullptr},
      {0x11, "header checksum ok  deleted\n", "\"state\":\"deleted\"",
       "state 0xee is impossible: deleted without header valid"},
      {0x20, "header invalid\n", "\"state\":\"header invalid\"",
       "state 0xdf is impossible: header invalid without header construction"},
      {0x47, "checksums ok  \"M\"  PEI apriori 1\n", "\"state\":\"valid\"",
       "state 0xb8 is impossible: reserved bits 0x40 set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state bits " << std::hex << int(c.bits));
    Bytes file = WithState(Module(kFirst, 0x06, "M"), c.bits);
    // A checksum the listing does not show was never written: it need not hold.
    if (!Has(c.shown, "checksums ok")) {
      file[0x11] ^= 0x01;
    }
    if (!Has(c.shown, "checksum")) {
      file[0x10] ^= 0x01;
    }
    Bytes image = test::Volume(G(kVolume), 0x1000, {Apriori(kPeiApriori, {kFirst}), file});
    test::ProgramRun r = List(image);
    EXPECT_EQ(r.status, c.fault ? 2 : 0) << r.err;
    EXPECT_TRUE(Has(r.out, "PEIM  size 0x00000028  " + std::string(c.shown))) << r.out;
    EXPECT_EQ(Has(r.out,
                  "    1  0E000000-0000-0000-0000-000000000001  (no such file in this "
                  "volume)\n"),
              !Has(c.shown, "apriori"))
        << r.out;
    if (c.fault) {
      EXPECT_TRUE(Has(r.out, "\n    FAULT: " + std::string(c.fault) + "\n")) << r.out;
      EXPECT_EQ(r.err.substr(r.err.rfind(": ") + 2), "1 fault\n");
    }
    r = List(image, true);
    EXPECT_TRUE(Has(r.out, c.json)) << r.out;
  }
  // Under erase polarity 0 the bits are stored as they are.
  Bytes file = test::File(G(kFirst), 0x06, test::Stream({test::Ui("M")}), 0x40, false);
  file[0x17] = 0x03;
  file[0x11] ^= 0x01;
  test::ProgramRun r = List(test::Volume(G(kVolume), 0x1000, {file}, false));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "header checksum ok  data not valid\n")) << r.out;
}

// An FFS3 volume's files may have the large header (a 64-bit size after the 24-byte header):
// such an apriori file is read, and its order applies.
TEST(ImageReadingRules, LargeHeadersInAnFfs3Volume) {
  Bytes list = test::Section(0x19, Names({kFirst}));
  Bytes apriori(32, 0);
  G(kPeiApriori).Store(apriori.data());
  apriori[0x12] = 0x02;
  apriori[0x13] = 0x41;  // large file, data checksum
  test::Put(apriori, 0x18, 32 + list.size(), 8);
  apriori[0x10] = static_cast<uint8_t>(-test::Sum(apriori, 0, 32));
  apriori[0x11] = static_cast<uint8_t>(-test::Sum(list, 0, list.size()));
  apriori[0x17] = 0xF8;
  apriori.insert(apriori.end(), list.begin(), list.end());
  Bytes image = test::Volume(G(kVolume), 0x1000, {apriori, Module(kFirst, 0x06, "M")});
  G("5473C07A-3DCB-4DCA-BD6F-1E9689E7349A").Store(&image[0x10]);
  test::Restamp(image, 0);
  test::ProgramRun r = List(image);
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(Has(r.out,
                  "FFS3, erase polarity 1\n"
                  "  file 1B45CC0A-156A-428A-AF62-49864DA0E6E6  at 0x00000060  freeform "
                  "(PEI apriori file)  size 0x00000034  checksums ok\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out,
                  "  at 0x00000098  PEIM  size 0x00000028  checksums ok  \"M\"  PEI "
                  "apriori 1\n"))
      << r.out;
}

// A compression section that stores its data as it is counts one level of nesting, as every
// encapsulation does: seven of them around the volume read, eight are refused at the limit.
TEST(ImageReadingRules, UncompressedCompressionSectionsNestLikeOthers) {
  auto wrapped = [](int levels) {
    Bytes stream = test::Section(0x17, test::DeclaringNoAlignment(test::Volume(
                                           G(kOther), 0x400, {Module(kFirst, 0x06, "Inner")})));
    for (int i = 0; i < levels; ++i) {
      Bytes body(5, 0);
      test::Put(body, 0, stream.size(), 4);  // uncompressed length; type 0, not compressed
      body.insert(body.end(), stream.begin(), stream.end());
      stream = test::Section(0x01, body);
    }
    return test::Volume(G(kVolume), 0x2000, {test::File(G(kThird), 0x0B, stream)});
  };
  test::ProgramRun r = List(wrapped(7));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "\"Inner\"")) << r.out;
  r = List(wrapped(8));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r.out, "FAULT: volumes nest deeper than 8 levels\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "\"Inner\"")) << r.out;
}

// The budget for decoded LZMA data holds for the image as a whole: three sections of 0x1000
// decoded bytes each fit alone in a budget of 0x2800, the third is refused past it.
TEST(ImageReadingRules, TheLzmaBudgetHoldsForTheWholeImage) {
  Bytes raw = test::Section(0x19, Bytes(0x1000 - 4, 0x5A));
  Bytes lzma = test::LzmaSection(raw);
  Bytes files[3];
  for (int i = 0; i < 3; ++i) {
    fwimage::Guid name = G(kFirst);
    name.bytes[15] = static_cast<uint8_t>(0x10 + i);
    files[i] = test::File(name, 0x02, lzma);
  }
  Bytes image = test::Volume(G(kVolume), 0x1000, {files[0], files[1], files[2]});
  fwimage::ImageTree tree = fwimage::ReadImage(image, {.max_decoded = 0x2800});
  ASSERT_EQ(tree.volumes[0].files.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const fwimage::SectionNode& s = tree.volumes[0].files[i].sections.at(0);
    EXPECT_EQ(s.faults, i < 2 ? std::vector<std::string>{}
                              : std::vector<std::string>{"LZMA data decodes to more than the "
                                                         "0x800 bytes allowed"})
        << i;
    EXPECT_EQ(s.sections.size(), i < 2 ? 1u : 0u) << i;
  }
  EXPECT_EQ(tree.damage, 1);
  EXPECT_EQ(fwimage::ReadImage(image, {.max_decoded = 0x3000}).Faults(), 0);
}

// Each checksum has its own mark in the listing and its own field in the JSON, and each wrong
// one counts in the exit reason.
TEST(ImageReadingRules, EachChecksumIsReportedOnItsOwn) {
  struct Case {
    std::vector<size_t> broken;  // header bytes changed
    const char* mark;
    const char* json;
    const char* reason;
  } cases[] = {
      {{0x10},
       "BAD header checksum",
       "\"header_checksum_ok\":false,\"data_checksum_ok\":true",
       "1 bad checksum"},
      {{0x11},
       "BAD data checksum",
       "\"header_checksum_ok\":true,\"data_checksum_ok\":false",
       "1 bad checksum"},
      {{0x10, 0x11},
       "BAD header and data checksums",
       "\"header_checksum_ok\":false,\"data_checksum_ok\":false",
       "2 bad checksums"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    Bytes file = Module(kFirst, 0x06, "M");
    for (size_t at : c.broken) {
      file[at] ^= 0x01;
    }
    Bytes image = test::Volume(G(kVolume), 0x1000, {file});
    test::ProgramRun r = List(image);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.out, std::string("size 0x00000028  ") + c.mark + "  \"M\"\n")) << r.out;
    EXPECT_EQ(r.err.substr(r.err.rfind(": ") + 2), std::string(c.reason) + "\n");
    r = List(image, true);
    EXPECT_TRUE(Has(r.out, c.json)) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("\"bad_checksums\":") + c.reason[0])) << r.out;
  }
}

// Bytes between volumes: all 0xFF or all zero is empty padding, anything else is not.
TEST(ImageReadingRules, PaddingOfZerosOrErasedBytesIsEmpty) {
  struct Case {
    uint8_t fill;
    int odd_byte;  // one other byte at this offset of the gap, or -1
    const char* listed;
  } cases[] = {
      {0xff, -1, "empty"},
      {0x00, -1, "empty"},
      {0x00, 0x7f, "non-empty"},
      {0xff, 0, "non-empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.fill) << " " << c.odd_byte);
    Bytes image = test::Volume(G(kVolume), 0x400, {});
    Bytes gap(0x100, c.fill);
    if (c.odd_byte >= 0) {
      gap[static_cast<size_t>(c.odd_byte)] = 0x01;
    }
    image.insert(image.end(), gap.begin(), gap.end());
    Bytes second = test::Volume(G(kOther), 0x400, {});
    image.insert(image.end(), second.begin(), second.end());
    test::ProgramRun r = List(image);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "padding  at 0x00000400 of the image  size 0x00000100  " +
                               std::string(c.listed) + "\n"))
        << r.out;
  }
}

// A volume that the image's end cuts short has that fault alone: its block map still covers
// the length its header states.
TEST(ImageReadingRules, AVolumeCutShortHasTheTruncationFaultAlone) {
  Bytes image = test::Volume(G(kVolume), 0x1000, {Module(kFirst, 0x06, "M")});
  image.resize(0x800);
  test::ProgramRun r = List(image, true);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r.out,
                  "\"faults\":[\"volume length 0x1000 runs past the end (0x800 bytes "
                  "left)\"],\"files\":"))
      << r.out;
  EXPECT_EQ(r.err.substr(r.err.rfind(": ") + 2), "1 fault\n");
}

// A file header that cannot be read ends the walk there; its bytes are not reported again as
// data in the free space.
TEST(ImageReadingRules, AnUnreadableFileHeaderEndsTheWalkOnce) {
  Bytes broken = Module(kSecond, 0x06, "Broken");
  test::Put(broken, 0x14, 0x10, 3);  // smaller than its header
  test::ProgramRun r =
      List(test::Volume(G(kVolume), 0x1000, {Module(kFirst, 0x06, "M"), broken}), true);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r.out, "\"faults\":[\"file at 0x88: file " + std::string(kSecond) +
                             ": size 0x10 is smaller than its header\"],\"files\":[{\"name\":\"" +
                             kFirst))
      << r.out;
  EXPECT_TRUE(Has(r.out, "\"bad_checksums\":0,\"damage\":1,")) << r.out;
}

// Sections that hold nothing after their header are valid at the very end of a stream: a RAW
// section in either header form, and a GUID-defined section whose data is empty.
TEST(ImageReadingRules, EmptySectionsAtTheEndAreValid) {
  Bytes guided(20, 0);
  G("0C0C0C0C-0000-0000-0000-000000000000").Store(guided.data());
  test::Put(guided, 16, 0x18, 2);  // data offset: the section's end
  Bytes extended = {0xFF, 0xFF, 0xFF, 0x19, 0x08, 0, 0, 0};
  struct Case {
    Bytes last;
    const char* listed;
  } cases[] = {
      {test::Section(0x19, {}), "  section at 0x00000010  raw  size 0x00000004\n"},
      {extended, "  section at 0x00000010  raw  size 0x00000008\n"},
      {test::Section(0x02, guided),
       "  section at 0x00000010  GUID-defined  size 0x00000018  "
       "0C0C0C0C-0000-0000-0000-000000000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    Bytes file = test::File(G(kFirst), 0x02, test::Stream({test::Ui("Empty"), c.last}));
    test::ProgramRun r = List(file);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(Has(r.out, c.listed)) << r.out;
    EXPECT_FALSE(Has(r.out, "FAULT")) << r.out;
    EXPECT_TRUE(Has(List(file, true).out, "\"deleted\":false,\"state\":\"valid\""));
  }
}

// Inserting, as the user reads it back.
class ImageInsertRules : public testing::Test {
 protected:
  std::string out_ = ::testing::TempDir() + std::to_string(getpid()) + "_rules_out.fd";

  test::ProgramRun Insert(const Bytes& image, std::vector<Bytes> files, bool apriori,
                          bool json = false) {
    std::filesystem::remove(out_);
    std::vector<std::string> paths;
    for (size_t i = 0; i < files.size(); ++i) {
      paths.push_back(WriteImage("rules_" + std::to_string(i) + ".ffs", files[i]));
    }
    return test::RunInsert(test::InsertArgs{.image = WriteImage("rules_in.fd", image),
                                            .volume = kVolume,
                                            .files = paths,
                                            .apriori = apriori,
                                            .output = out_,
                                            .json = json});
  }
};

// The DXE apriori file takes every type the DXE dispatcher runs.
TEST_F(ImageInsertRules, TheDxeAprioriFileTakesEveryTypeDxeDispatches) {
  Bytes image =
      test::Volume(G(kVolume), 0x1000,
                   {Apriori(kDxeApriori, {kFirst}), Pad(0x40), Module(kFirst, 0x07, "First")});
  struct Case {
    uint8_t type;
    bool taken;
  } cases[] = {{0x07, true}, {0x08, true}, {0x0C, true}, {0x06, false}, {0x0A, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type));
    test::ProgramRun r = Insert(image, {Module(kSecond, c.type, "Second")}, true);
    EXPECT_EQ(r.status, c.taken ? 0 : 2) << r.err;
    EXPECT_EQ(std::filesystem::exists(out_), c.taken);
    if (c.taken) {
      EXPECT_TRUE(Has(r.out, ", named in the DXE apriori file (2 of 2)\n")) << r.out;
      r = test::ListImage(out_);
      EXPECT_TRUE(Has(r.out, "\"Second\"  DXE apriori 2\n")) << r.out;
    } else {
      EXPECT_TRUE(Has(r.err, "which the DXE apriori file of volume " + std::string(kVolume) +
                                 " does not dispatch (it runs drivers)\n"))
          << r.err;
    }
  }
}

// A deleted namesake does not block a file; a live one does.
TEST_F(ImageInsertRules, OnlyALiveNamesakeBlocksAFile) {
  for (uint8_t state : {0x17, 0x07}) {
    SCOPED_TRACE(testing::Message() << "state " << int(state));
    Bytes image = test::Volume(G(kVolume), 0x1000, {WithState(Module(kFirst, 0x06, "Old"), state)});
    test::ProgramRun r = Insert(image, {Module(kFirst, 0x06, "New")}, false);
    if (state == 0x07) {
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(Has(r.err, "file " + std::string(kFirst) + " is already in volume")) << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    r = test::ListImage(out_);
    EXPECT_TRUE(Has(r.out, "checksums ok  deleted\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "  at 0x00000090  PEIM  size 0x0000002c  checksums ok  \"New\"\n"))
        << r.out;
  }
}

// The JSON report gives each new file's place in the apriori file and the file's new count.
TEST_F(ImageInsertRules, JsonGivesTheAprioriPositionAndCountApart) {
  Bytes image =
      test::Volume(G(kVolume), 0x1000,
                   {Apriori(kPeiApriori, {kFirst}), Pad(0x40), Module(kFirst, 0x06, "First")});
  test::ProgramRun r =
      Insert(image, {Module(kSecond, 0x06, "Second"), Module(kThird, 0x06, "Third")}, true, true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, std::string("{\"name\":\"") + kSecond +
                             "\",\"offset\":280,\"offset_hex\":\"0x00000118\",\"apriori\":{"
                             "\"file\":\"PEI\",\"position\":2,"
                             "\"count\":3}},{\"name\":\"" +
                             kThird +
                             "\",\"offset\":336,\"offset_hex\":\"0x00000150\",\"apriori\":{"
                             "\"file\":\"PEI\",\"position\":3,"
                             "\"count\":3}}]}\n"))
      << r.out;
}

// `image ffs` checks the version text before it reads the PE32, and blames the option.
TEST(ImageReadingRules, AnUnusableVersionIsBlamedOnTheOption) {
  Bytes pe(0x200, 0x90);
  test::StampPe32Headers(pe, 32);
  std::string out = ::testing::TempDir() + std::to_string(getpid()) + "_version.ffs";
  for (const std::string& pe32 :
       {WriteImage("version.efi", pe), std::string("/nonexistent/version.efi")}) {
    SCOPED_TRACE(pe32);
    test::FfsArgs options;
    options.pe32 = pe32;
    options.guid = kFirst;
    options.name = "Named";
    options.version = "1.0\xFF";
    options.depex = {"true"};
    options.output = out;
    test::ProgramRun r = test::RunFfs(options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "earlyio image ffs: --version: the text is not UTF-8 (byte 4)\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
