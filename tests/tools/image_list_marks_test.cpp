// SPDX-License-Identifier: Apache-2.0
// What `earlyio image list` adds where the reader could not read or found a fault no header
// shows, in text and in JSON: spans not read in a volume and in a variable store, the
// fault-tolerant write block after a store, and a lone FFS file whose size is not its length.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ffs_fixtures.h"
#include "support/nvram_builder.h"
#include "support/pi_builder.h"
#include "support/tool_run.h"

namespace {

using fwimage::Bytes;
using test::G;

const char* kVolume = "0A000000-0000-0000-0000-000000000000";
const char* kFirst = "0E000000-0000-0000-0000-000000000001";
const char* kSecond = "0E000000-0000-0000-0000-000000000002";
const char* kThird = "0E000000-0000-0000-0000-000000000003";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The second of three files with a size of zero: the third is listed after the span not read
// (0x90 to 0xd0: each module is 0x30 or 0x38 bytes, 8-aligned from 0x60).
TEST(ImageListMarks, ASpanNotReadStandsWhereItIs) {
  Bytes volume =
      test::Volume(G(kVolume), 0x1000,
                   {test::Module(kFirst, 0x06, "First"), test::Module(kSecond, 0x06, "Second"),
                    test::Module(kThird, 0x06, "Third")});
  test::Put(volume, 0x90 + 0x14, 0, 3);
  std::string path = test::WriteImage("unread.fd", volume);
  test::ProgramRun text = test::ListImage(path);
  EXPECT_EQ(text.status, 2);
  EXPECT_TRUE(Has(text.out, std::string("free 0x00000f08  FFS2, erase polarity 1\n") +
                                "  FAULT: file at 0x90: file " + kSecond +
                                ": size 0x0 is smaller than its header\n  file " + kFirst +
                                "  at 0x00000060  PEIM  size 0x00000030  checksums ok  \"First\"\n"
                                "  not read  at 0x00000090  size 0x00000038\n  file " +
                                kThird + "  at 0x000000c8"))
      << text.out;
  test::ProgramRun json = test::ListImage(path, true);
  EXPECT_TRUE(Has(json.out,
                  "\"free\":3848,\"erase_polarity\":1,\"unread_spans\":[{\"offset\":144,"
                  "\"offset_hex\":\"0x00000090\",\"size\":56}],\"faults\":["))
      << json.out;
  // The spans have their own key; "not_read" stays the count of sections left unread.
  EXPECT_EQ(json.out.find("\"not_read\":["), std::string::npos) << json.out;
  EXPECT_TRUE(Has(json.out, "\"not_read\":0}")) << json.out;
}

// A variable store's skipped bytes and Debian's OVMF32 store's fault-tolerant write block, as
// UEFIExtract places it (0x41000).
TEST(ImageListMarks, StoreSpansAndTheFaultTolerantWriteBlock) {
  Bytes a = test::Variable({u"A", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", 7, {1}}, true);
  Bytes b = a;
  b[0] = 0;  // no start id
  Bytes body = a;
  body.insert(body.end(), b.begin(), b.end());
  body.insert(body.end(), a.begin(), a.end());
  std::string path = test::WriteImage("store.fd", test::NvramVolume(body));
  test::ProgramRun text = test::ListImage(path);
  EXPECT_TRUE(Has(text.out, "    not read  at 0x000000a8  size 0x00000044\n")) << text.out;
  test::ProgramRun json = test::ListImage(path, true);
  EXPECT_TRUE(Has(json.out,
                  "],\"unread_spans\":[{\"offset\":168,\"offset_hex\":\"0x000000a8\","
                  "\"size\":68}]}"))
      << json.out;

  const char* ovmf = "/usr/share/OVMF/OVMF32_VARS_4M.fd";
  if (!std::filesystem::exists(ovmf)) {
    GTEST_SKIP() << ovmf << " is missing (Debian package ovmf-ia32)";
  }
  text = test::ListImage(ovmf);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(Has(text.out,
                  "\n  fault-tolerant write block at 0x00041000  "
                  "9E58292B-7C68-497D-A0CE-6500FD9F1B95  CRC32 0x642caf2c ok  valid  "
                  "queue 0x00000fe0  write: none\n"))
      << text.out;
  json = test::ListImage(ovmf, true);
  EXPECT_TRUE(Has(json.out,
                  ",\"fault_tolerant_write\":{\"offset\":266240,\"offset_hex\":"
                  "\"0x00041000\",\"signature\":\"9E58292B-7C68-497D-A0CE-6500FD9F1B95\","
                  "\"crc32\":1680650028,\"crc32_ok\":true,\"valid\":true,"
                  "\"queue_size\":4064,\"write\":\"none\"}}"))
      << json.out;
}

// A lone FFS file one byte short, or with bytes after it, is that file with its size wrong, as
// `insert --file` says.
TEST(ImageListMarks, ALoneFileWhoseSizeIsNotItsLength) {
  Bytes file = test::Module(kFirst, 0x06, "First");  // 0x30 bytes
  struct Case {
    const char* what;
    size_t length;
  } cases[] = {{"one byte short", 0x2F}, {"padded to 8 more", 0x38}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = file;
    bytes.resize(c.length, 0xFF);
    test::ProgramRun r = test::ListImage(test::WriteImage("lone.ffs", bytes));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(
        Has(r.out, std::string("file ") + kFirst + "  at 0x00000000  PEIM  size 0x00000030"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "  FAULT: its header gives size 0x30 but it holds " +
                               fwimage::HexText(c.length) + " bytes\n"))
        << r.out;
  }
}

// Facts the text and the JSON give alike: a deleted file that an apriori file names has no
// apriori position in either; padding is `empty` by its JSON key too; a variable state no
// variable can be in is shown by its value.
TEST(ImageListMarks, TextAndJsonAgree) {
  Bytes apriori = test::File(G(test::kPeiAprioriName), 0x02,
                             test::Section(0x19, test::Names({kFirst, kSecond})));
  Bytes deleted = test::Module(kFirst, 0x06, "Gone");
  deleted[0x17] = static_cast<uint8_t>(~0x17);
  Bytes image =
      test::Volume(G(kVolume), 0x1000, {apriori, deleted, test::Module(kSecond, 0x06, "Here")});
  Bytes zeros(0x1000, 0x00), data(0x1000, 0x00);
  data[0x10] = 1;
  Bytes with_padding = image;
  with_padding.insert(with_padding.end(), zeros.begin(), zeros.end());
  with_padding.insert(with_padding.end(), data.begin(), data.end());
  std::string path = test::WriteImage("agree.fd", with_padding);
  test::ProgramRun text = test::ListImage(path);
  test::ProgramRun json = test::ListImage(path, true);
  // A deleted file's sections are not read: no name either.
  EXPECT_TRUE(Has(text.out, "checksums ok  deleted\n")) << text.out;
  EXPECT_TRUE(Has(text.out, "\"Here\"  PEI apriori 2\n")) << text.out;
  EXPECT_TRUE(Has(json.out,
                  "\"deleted\":true,\"state\":\"deleted\",\"ui_name\":\"\","
                  "\"version\":\"\",\"lzma_sections\""))
      << json.out;
  EXPECT_TRUE(Has(json.out, "\"apriori\":{\"file\":\"PEI\",\"position\":2}")) << json.out;
  EXPECT_TRUE(Has(text.out, "padding  at 0x00001000 of the image  size 0x00002000  non-empty\n"))
      << text.out;
  EXPECT_TRUE(Has(json.out,
                  "\"padding\":[{\"offset\":4096,\"offset_hex\":\"0x00001000\","
                  "\"size\":8192,\"empty\":false,"))
      << json.out;

  Bytes odd = test::Variable({u"V", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", 7, {1}, 0x12}, true);
  text = test::ListImage(test::WriteImage("odd.fd", test::NvramVolume(odd)));
  EXPECT_TRUE(Has(text.out,
                  "data 0x00000001  state 0x12\n      FAULT: state 0x12 is not one a "
                  "variable can be in\n"))
      << text.out;
}

}  // namespace
