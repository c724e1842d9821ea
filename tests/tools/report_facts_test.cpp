// SPDX-License-Identifier: Apache-2.0
// Text and JSON carry the same facts: for a small fixture of each subcommand, every fact read
// off the readable report (by a pattern on its text) is in the JSON of the same request, with
// the same value. A renderer that drops a field, or writes another value, fails here.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ffs_fixtures.h"
#include "support/nvram_builder.h"
#include "support/tool_run.h"

namespace {

using nlohmann::json;

// Each fact names one Kind, which picks how Holds compares the text captured from the report with
// a JSON value. kSame and kNull never read that text's value, so for them the pattern only has to
// match.
enum class Kind {
  kNumber,  // "0x..." in hex, else decimal; a JSON string is compared as the text
  kHex,     // hex digits without "0x" ("1f" of "00:1f.0")
  kText,    // a JSON string
  kFlag,    // a JSON boolean, true where the text reads `yes`
  kSame,    // the text reads `yes` where the JSON values at `pointer` and `other` are equal
  kCount,   // the number of elements of a JSON list
  kNull,    // the text names something absent; the JSON value is null
};

// The text side of a fact is the first capture group of `pattern`, searched anywhere in standard
// output. `yes` is the captured text that means true for kFlag and kSame, and `other` is the
// second pointer for kSame. Both are left empty, and unread, for the other kinds.
struct Fact {
  const char* pattern;  // on the text, with one capture group
  const char* pointer;  // into the JSON; a "*" part stands for any element of a list
  Kind kind = Kind::kNumber;
  const char* yes = "";
  const char* other = "";
};

// `name` only labels failures through SCOPED_TRACE. Both runs use the same `args`, so the two
// reports describe one request.
struct Fixture {
  std::string name;
  std::string args;  // the request; the JSON one adds --json
  std::vector<Fact> facts;
};

// The values at a pointer whose "*" parts stand for every element of a list.
void Resolve(const json& at, const std::string& pointer, std::vector<const json*>* out) {
  const size_t star = pointer.find("/*");
  if (star == std::string::npos) {
    const json::json_pointer p(pointer);
    // contains() is checked before at() so that a missing key adds nothing instead of throwing.
    // The fact then fails with the EXPECT in CheckFacts, which names the pointer.
    if (at.contains(p)) {
      out->push_back(&at.at(p));
    }
    return;
  }
  const json::json_pointer head(pointer.substr(0, star));
  // A head that is missing or is not a list yields no values, so no element is visited.
  if (!at.contains(head) || !at.at(head).is_array()) {
    return;
  }
  for (const json& element : at.at(head)) {
    Resolve(element, pointer.substr(star + 2), out);
  }
}

// `doc` is needed only by kSame, to reach the second pointer from the root. The other kinds look
// at `value` alone.
bool Holds(const json& doc, const json& value, const Fact& fact, const std::string& text) {
  switch (fact.kind) {
    // A JSON string must equal the captured text exactly, so "0x1f" and "0x001f" differ. A number
    // must be unsigned, so a negative or floating JSON number never holds.
    case Kind::kNumber:
      if (value.is_string()) {
        return value.get<std::string>() == text;
      }
      // rfind("0x", 0) == 0 tests whether the text starts with "0x". "0x10" reads base 16 as 16,
      // and "16" reads base 10 as 16. Text that is not a number makes std::stoull throw.
      return value.is_number_unsigned() &&
             value.get<uint64_t>() ==
                 std::stoull(text, nullptr, text.rfind("0x", 0) == 0 ? 16 : 10);
    case Kind::kHex:
      // The text carries no prefix and is always read as hex: "1f" is 31 and "07" is 7.
      return value.is_number_unsigned() && value.get<uint64_t>() == std::stoull(text, nullptr, 16);
    case Kind::kText:
      return value.is_string() && value.get<std::string>() == text;
    case Kind::kFlag:
      // The JSON flag must be true exactly when the text equals `yes`. For the configuration-mode
      // fact, `yes` is "no", so a report reading "no" needs true in the JSON.
      return value.is_boolean() && value.get<bool>() == (text == fact.yes);
    case Kind::kSame:
      // If `other` does not exist, the fact fails. Otherwise the two JSON values are compared
      // whole, and that equality must agree with whether the text equals `yes`.
      return doc.contains(json::json_pointer(fact.other)) &&
             (value == doc.at(json::json_pointer(fact.other))) == (text == fact.yes);
    case Kind::kCount:
      // The captured count is read as decimal and must equal the list's length. A non-list fails.
      return value.is_array() && value.size() == std::stoull(text);
    case Kind::kNull:
      // Only the JSON side is tested; the pattern has already proved that the text names the
      // absent value.
      return value.is_null();
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

// The two runs must end with the same status, whatever it is. An ASSERT failure here returns from
// CheckFacts alone, so the test's loop goes on to the next fixture.
void CheckFacts(const Fixture& f) {
  SCOPED_TRACE(f.name + ": earlyio " + f.args);
  const test::ProgramRun text = test::RunProgram(f.args);
  const test::ProgramRun js = test::RunProgram(f.args + " --json");
  ASSERT_EQ(text.status, js.status) << text.err << js.err;
  json doc;
  // The whole of the JSON run's standard output must parse as one JSON document; otherwise it is
  // printed.
  ASSERT_NO_THROW(doc = json::parse(js.out)) << js.out;
  for (const Fact& fact : f.facts) {
    std::smatch m;
    // A pattern that does not match stops this fixture's remaining facts, since the capture the
    // comparison needs does not exist.
    ASSERT_TRUE(std::regex_search(text.out, m, std::regex(fact.pattern)))
        << "the text does not show " << fact.pattern << ":\n"
        << text.out;
    std::vector<const json*> values;
    Resolve(doc, fact.pointer, &values);
    // A fact holds if any resolved value holds; without a star there is at most one value. Once
    // found is true, the || skips further calls to Holds.
    bool found = false;
    for (const json* value : values) {
      found = found || Holds(doc, *value, fact, m[1].str());
    }
    // An EXPECT rather than an ASSERT, so every later fact of the fixture is still checked after a
    // mismatch.
    EXPECT_TRUE(found) << fact.pointer << " does not hold '" << m[1].str() << "' (" << fact.pattern
                       << ")\n"
                       << js.out;
  }
}

// A board whose four generic ranges are taken (so the entry cannot open its own), with a bit
// of LPC_IO_ENABLE that names no window, interrupts on and 0xCF8 holding an address.
constexpr const char* kBusyBoard = R"({"cpu": {"interrupts_enabled": true, "cf8": "0x80000000"},
    "lpc": {"io_decode": 16, "io_enable": "0x8001", "gen_range": [257, 513, 769, 1025]}})";

TEST(ReportFacts, TextAndJsonCarryTheSameFacts) {
  // Every temporary file gets its own name because all are written before any program runs. A
  // shared name would leave only the last text for every fixture.
  const std::string busy = " --board " + test::WriteTempFile("facts_board.json", kBusyBoard);
  // Only generic range 0 is given, and the fixture expects a "narrowed" report for it.
  const std::string narrowed =
      " --board " +
      test::WriteTempFile("facts_narrowed.json", R"({"lpc":{"gen_range":["0x00fc0a01",0,0,0]}})");
  // Both segment bases are zero; the "fallback base" fixtures expect the JSON's fallback flag and
  // the report to say so.
  const std::string zero_base =
      " --topology " +
      test::WriteTempFile("facts_zero_base.json",
                          R"({"segment_base": [[0, 0], [0, 0]], "pcie_base": "0xC0000000"})");
  // Used by the map fixture whose facts expect rows marked "refused".
  const std::string marks = " --topology " + test::WriteTempFile("facts_marks.json", R"({
      "cpu_type": 0, "instance_group_size": 3, "socket_present_map": "0x1",
      "stack_bus": [[1, 16, 32, 48, 64, 80]], "segment_base": [["0x80000000", 0]],
      "pcie_base": "0x80000000"})");
  // An NVRAM volume with one variable, then an FFS volume with one PEIM.
  test::Bytes image = test::NvramVolume(
      test::Variable({u"Lang", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", 7, {'e', 'n', 'g', 0}},
                     true),
      true, 0x800, 0x1000);
  // The FFS volume has a GUID that starts with 0AAAAAAA and holds one file whose GUID starts with
  // 0EEEEEEE. The image-list patterns find the volume and the file by those prefixes.
  test::Bytes ffs =
      test::Volume(test::G("0AAAAAAA-0000-0000-0000-000000000000"), 0x1000,
                   {test::Module("0EEEEEEE-0000-0000-0000-000000000000", 0x06, "Peim")});
  // The FFS bytes go after the NVRAM volume, so the listing's /volumes/0 is the variable store and
  // /volumes/1 is the FFS volume.
  image.insert(image.end(), ffs.begin(), ffs.end());
  const std::string image_path = test::WriteImage("facts_image.fd", image);

  const Fixture fixtures[] = {
      {"boot",
       "boot",
       {{"EarlyIoInitEntry returned (0x[0-9a-f]{8})", "/status"},
        {"LPC_IO_DECODE +0x80 +(0x[0-9a-f]+)", "/lpc_before/io_decode"},
        {"LPC_IO_ENABLE +0x82 +\\S+ +(0x[0-9a-f]+)", "/lpc/io_enable"},
        {"LPC_IO_ENABLE +0x82 +\\S+ +\\S+ +(0x[0-9a-f]+)", "/mirrors/io_enable"},
        {"LPC_IO_ENABLE [^\n]*\\((\\d+)-bit", "/mirror_stores/io_enable/width"},
        {"LPC_IO_ENABLE [^\n]*, (\\d+) stores?\\)", "/mirror_stores/io_enable/stores"},
        {"LPC_IO_ENABLE [^\n]* at (0x[0-9a-f]{8})", "/mirror_stores/io_enable/address_hex"},
        {"LPC_GEN_RANGE0 +0x84 +\\S+ +(0x[0-9a-f]+)", "/lpc/gen_range/0"},
        {"LPC_GEN_RANGE1 +0x88 +\\S+ +\\S+ +(never) stored", "/mirrors/gen_range/1", Kind::kNull},
        {"LPC_GEN_RANGE1 [^\n]*never stored \\((0x[0-9a-f]{8})",
         "/mirror_stores/gen_range/1/address_hex"},
        {"SERIAL_B +bits 6:4 +code (\\d+)", "/lpc_fields/io_decode/1/code"},
        {"SERIAL_B +bits 6:4 +code \\d+: (0x[0-9a-f]+)-", "/lpc_fields/io_decode/1/ports/0/0"},
        {"\n +(KBC) +bit", "/lpc_fields/io_enable/0/name", Kind::kText},
        {"KBC +bit +(\\d+)", "/lpc_fields/io_enable/0/bit"},
        {"\n +(enabled), base", "/lpc_fields/gen_range/0/enabled", Kind::kFlag, "enabled"},
        {"\n +enabled, base (0x[0-9a-f]+)", "/lpc_fields/gen_range/0/base"},
        {"\n +enabled, base 0x[0-9a-f]+, mask (0x[0-9a-f]+)", "/lpc_fields/gen_range/0/mask"},
        {"index 0x07 \\(logical device select\\) +\\S+ +(0x[0-9a-f]+)", "/superio_changes/2/after"},
        {"index 0x07 \\(logical device select\\) +(0x[0-9a-f]+)", "/superio_changes/2/before"},
        {"\n  (index 0x07 \\(logical device select\\))", "/superio_changes/2/register",
         Kind::kText},
        {"index 0x70 \\(interrupt 0\\) +\\S+ +\\S+ +([^(\n]+[^ (\n])", "/superio_changes/*/meaning",
         Kind::kText},
        {"index 0x70 \\(interrupt 0\\) [^\n]*\\(was ([^)]+)\\)",
         "/superio_changes/*/meaning_before", Kind::kText},
        {"register 0xf0 = (0x[0-9a-f]+)", "/superio/ldn/5/0xf0"},
        {"interrupts (\\d+) and", "/superio/ldn/5/0x70"},
        {"global registers 0x24 = (0x[0-9a-f]+)", "/superio/global/0x24"},
        {"0x2a = (0x[0-9a-f]+)", "/superio/global/0x2a"},
        {"configuration mode left: (yes|no)", "/superio/config_mode", Kind::kFlag, "no"},
        {"interrupt flag as before: \\w+ \\((\\w+)\\)", "/cpu/interrupts_enabled", Kind::kFlag,
         "enabled"},
        {"interrupt flag as before: (\\w+)", "/cpu/interrupts_enabled", Kind::kSame, "yes",
         "/cpu_before/interrupts_enabled"},
        {"port 0xcf8 as before: +(\\w+)", "/cpu/cf8", Kind::kSame, "yes", "/cpu_before/cf8"},
        {"port 0xcf8 as before: +\\w+ \\((0x[0-9a-f]+)\\)", "/cpu/cf8"}}},
      {"boot, four generic ranges taken, traced",
       "boot --trace" + busy,
       {{"not opened: ports (0x[0-9a-f]+)", "/not_opened/0/ports/0/0"},
        {"not opened: ports 0x[0-9a-f]+-(0x[0-9a-f]+)", "/not_opened/0/ports/0/1"},
        {"not opened: ports [^:]+: ([^\n]+)", "/not_opened/0/reason", Kind::kText},
        {"io_enable bits (0x[0-9a-f]+) belong to no field", "/lpc_fields/io_enable_other_bits"},
        {"interrupt flag as before: \\w+ \\((\\w+)\\)", "/cpu/interrupts_enabled", Kind::kFlag,
         "enabled"},
        {"port 0xcf8 as before: +\\w+ \\((0x[0-9a-f]+)\\)", "/cpu_before/cf8"},
        {"Trace \\((\\d+) accesses\\)", "/trace", Kind::kCount},
        {"\nin +0xcf8 +32 +\\S+ +2  ([^\n]+)", "/trace/1/meaning", Kind::kText},
        {"\nin +0xcf8 +32 +(0x[0-9a-f]+) +2 ", "/trace/1/value"},
        {"\nin +(0xcf8) +32", "/trace/1/port"}}},
      {"boot, a window narrowed",
       "boot" + narrowed,
       {{"narrowed: ports (0x[0-9a-f]+)", "/narrowed/0/ports/0/0"},
        {"narrowed: ports 0x[0-9a-f]+-(0x[0-9a-f]+)", "/narrowed/0/ports/0/1"},
        {"narrowed: ports [^:]+: ([^\n]+)", "/narrowed/0/reason", Kind::kText}}},
      {"csr",
       "csr --box CHA0 --instance 3 --fb 1 --socket 0 --offset 0x104 --size 16 --reserved 5",
       {{"request    box (\\w+)", "/box", Kind::kText},
        {"\\(type (\\d+)\\)", "/box_type"},
        {"instance (\\d+)", "/instance"},
        {"functional block (\\d+)", "/fb"},
        {"socket (\\d+)", "/socket"},
        {"offset (0x[0-9a-f]+)", "/offset"},
        {"offset 0x[0-9a-f]+, (\\d+)-bit", "/size"},
        {"reserved (0x[0-9a-f]+)", "/reserved"},
        {"CsrOffset (0x[0-9a-f]+)", "/csr_offset"},
        {"location (0x[0-9a-f]+)", "/location"},
        {"bus (0x[0-9a-f]+)", "/bus"},
        {"device (0x[0-9a-f]+)", "/device"},
        {"function (0x[0-9a-f]+)", "/function"},
        {"segment    (\\d+)", "/segment"},
        {"base (0x[0-9a-f]+)", "/base_hex"},
        {"base (0x[0-9a-f]+)", "/base"},
        {"address    (0x[0-9a-f]+)", "/address_hex"},
        {"address    (0x[0-9a-f]+)", "/address"},
        {"width      (\\d+)-bit", "/width"},
        {"Attribute (0x[0-9a-f]+)", "/attribute"},
        {"cache      (\\w+)", "/cache_hit", Kind::kFlag, "hit"},
        {"cache      \\w+ \\((\\w+)\\)", "/cache_enabled", Kind::kFlag, "enabled"}}},
      {"csr, a fallback base",
       "csr --box CHA0 --instance 3 --fb 1 --socket 0 --offset 0x104" + zero_base,
       {{"base 0x[0-9a-f]+ \\((a fallback)", "/fallback", Kind::kFlag, "a fallback"},
        {"base (0x[0-9a-f]+)", "/base"}}},
      {"csr, a fatal stop",
       "csr --box CHA0 --instance 28 --fb 1 --socket 0 --offset 0x104",
       {{"address    (none)", "/address", Kind::kNull},
        {"fatal      ([^\n]+)", "/fatal/0/message", Kind::kText}}},
      {"pcie",
       "pcie --offset 0001:00:1f.0+80",
       {{"segment (\\d+)", "/segment"},
        {"offset (0x[0-9a-f]+)", "/offset"},
        {"\\(([0-9a-f]{2}):", "/bus", Kind::kHex},
        {"\\([0-9a-f]{2}:([0-9a-f]{2})", "/device", Kind::kHex},
        {"\\([0-9a-f]{2}:[0-9a-f]{2}\\.([0-9a-f])", "/function", Kind::kHex},
        {"register (0x[0-9a-f]+)", "/register"},
        {"base from  ([^\n]+)", "/base_from", Kind::kText},
        {"base       (0x[0-9a-f]+)", "/base_hex"},
        {"address    (0x[0-9a-f]+)", "/address_hex"}}},
      {"pcie, a fallback base",
       "pcie --offset 00:1f.0+80" + zero_base,
       {{"base from  [^\n]*(a fallback)", "/fallback", Kind::kFlag, "a fallback"},
        {"base       (0x[0-9a-f]+)", "/base"}}},
      {"map, refusals marked",
       "map --box IIO_DFX" + marks,
       {{"Socket (\\d+)", "/*/socket"},
        {"\\(segment (\\d+)\\)", "/*/segment"},
        {"\n  (\\w+) \\(box type", "/*/box", Kind::kText},
        {"\\(box type (\\d+)\\)", "/*/box_type"},
        {"\n    \\S+ +\\S+ +([0-9a-f]{2}):07\\.7 [^\n]*  refused", "/*/bus", Kind::kHex},
        {"\n    \\S+ +\\S+ +\\S+ +(0x[0-9a-f]{8})  refused", "/*/page_hex"},
        {"  (refused): bus lookup", "/*/refused", Kind::kFlag, "refused"}}},
      {"whereis, a page shared",
       "whereis 0x82054040",
       {{"(0x[0-9a-f]{8}): register", "/*/address_hex"},
        {"register (0x[0-9a-f]+) of", "/*/offset"},
        {"Socket (\\d+)", "/*/socket"},
        {"\\(segment (\\d+)\\)", "/*/segment"},
        {"\n    (\\d+) ", "/*/instance"},
        {"\n    \\d+ +(\\d+)", "/*/fb"},
        {" ([0-9a-f]{2}):[0-9a-f]{2}\\.[0-9a-f] ", "/*/bus", Kind::kHex},
        {" [0-9a-f]{2}:([0-9a-f]{2})\\.[0-9a-f] ", "/*/device", Kind::kHex},
        {" [0-9a-f]{2}:[0-9a-f]{2}\\.([0-9a-f]) ", "/*/function", Kind::kHex},
        {"\\.[0-9a-f] +(0x[0-9a-f]{8})", "/*/page_hex"},
        {"also (\\w+) ", "/*/shared_with/*/box", Kind::kText},
        {"also \\w+ ([0-9-]+)\n", "/*/shared_with/*/instances", Kind::kText}}},
      {"decode",
       "decode csr 0x01016fff 0x50003",
       {{"(csr_offset) 0x", "/words/0/name", Kind::kText},
        {"csr_offset (0x[0-9a-f]+)", "/words/0/value_hex"},
        {"\n  (box) ", "/words/0/fields/0/name", Kind::kText},
        {"\n  box +(\\S+)", "/words/0/fields/0/bits", Kind::kText},
        {"\n  box +\\S+ +(0x[0-9a-f]+)", "/words/0/fields/0/value"},
        {"\n  box +\\S+ +\\S+ +(\\S+)", "/words/0/fields/0/meaning", Kind::kText},
        {"reserved +\\S+ +(0x[0-9a-f]+)", "/words/1/fields/2/value_hex"}}},
      {"image list",
       "image list " + image_path,
       {{"volume \\(unnamed\\) \\((--volume index:1)\\)", "/volumes/0/volume_option", Kind::kText},
        {"volume \\(unnamed\\) [^\n]* at (0x[0-9a-f]{8})", "/volumes/0/offset_hex"},
        {"volume \\(unnamed\\) [^\n]* size (0x[0-9a-f]{8})", "/volumes/0/size"},
        {"file system ([0-9A-F-]+)", "/volumes/0/file_system", Kind::kText},
        {"variable store at (0x[0-9a-f]{8})", "/volumes/0/variable_store/offset_hex"},
        {"variable store [^\n]*  (\\w+)  size", "/volumes/0/variable_store/authenticated",
         Kind::kFlag, "authenticated"},
        {"variable store [^\n]*  size (0x[0-9a-f]{8})", "/volumes/0/variable_store/size"},
        {"variable store [^\n]*  free (0x[0-9a-f]{8})", "/volumes/0/variable_store/free"},
        {"variable store [^\n]*  format (0x[0-9a-f]{2})", "/volumes/0/variable_store/format"},
        {"variable store [^\n]*, state (0x[0-9a-f]{2})", "/volumes/0/variable_store/state"},
        {"variable \"(\\w+)\"", "/volumes/0/variable_store/variables/0/name", Kind::kText},
        {"variable \"\\w+\"  ([0-9A-F-]+)", "/volumes/0/variable_store/variables/0/vendor",
         Kind::kText},
        {"variable \"\\w+\" [^\n]* at (0x[0-9a-f]{8})",
         "/volumes/0/variable_store/variables/0/offset_hex"},
        {"attributes (0x[0-9a-f]{8})", "/volumes/0/variable_store/variables/0/attributes"},
        {"  data (0x[0-9a-f]{8})", "/volumes/0/variable_store/variables/0/data_size"},
        {"  data 0x[0-9a-f]{8}  (\\w+)", "/volumes/0/variable_store/variables/0/state_name",
         Kind::kText},
        {"volume (0AAAAAAA[0-9A-F-]+)", "/volumes/1/name", Kind::kText},
        {"volume 0AAAAAAA[^\n]* free (0x[0-9a-f]{8})", "/volumes/1/free"},
        {"volume 0AAAAAAA[^\n]*  (FFS3)?FFS2?, erase", "/volumes/1/ffs3", Kind::kFlag, "FFS3"},
        {"erase polarity (\\d)", "/volumes/1/erase_polarity"},
        {"file (0EEEEEEE[0-9A-F-]+)", "/volumes/1/files/0/name", Kind::kText},
        {"file 0EEEEEEE[^\n]* at (0x[0-9a-f]{8})", "/volumes/1/files/0/offset_hex"},
        {"file 0EEEEEEE[^\n]* size (0x[0-9a-f]{8})", "/volumes/1/files/0/size"},
        {"file 0EEEEEEE[^\n]*  (PEIM)  ", "/volumes/1/files/0/type_name", Kind::kText},
        {"file 0EEEEEEE[^\n]*  \"(\\w+)\"", "/volumes/1/files/0/ui_name", Kind::kText}}},
  };
  // Each fixture runs the program twice and checks its facts; a failure names the fixture through
  // the trace.
  for (const Fixture& f : fixtures) {
    CheckFacts(f);
  }
}

}  // namespace
