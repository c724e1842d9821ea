// SPDX-License-Identifier: Apache-2.0
// Variable stores of NVRAM volumes, built here byte by byte from the published layouts (store
// header, plain and authenticated variable headers), and Debian's OVMF32 variable image as
// UEFIExtract reports it.
#include <gtest/gtest.h>

#include <filesystem>

#include "fwimage/file_io.h"
#include "fwimage/image_reader.h"
#include "fwimage/variable_store.h"
#include "support/nvram_builder.h"
#include "support/pi_builder.h"

namespace {

using fwimage::Bytes;
using test::G;
using test::NvramVolume;
using test::Put;
using test::Var;
using test::Variable;

constexpr const char* kGlobal = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";
constexpr const char* kOther = "0C0C0C0C-0000-0000-0000-000000000001";

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

const fwimage::VariableStore& StoreOf(const fwimage::ImageTree& tree) {
  EXPECT_TRUE(tree.volumes.at(0).store.has_value());
  return *tree.volumes.at(0).store;
}

TEST(VariableStore, ReadsBothLayoutsWithEveryState) {
  for (bool authenticated : {true, false}) {
    SCOPED_TRACE(authenticated ? "authenticated" : "plain");
    std::vector<Var> vars = {
        {u"BootOrder", kGlobal, 0x7, {0x01, 0x00, 0x00, 0x00}},
        {u"Lang", kGlobal, 0x7, {'e', 'n', 'g'}, 0x3c},     // deleted
        {u"Pending", kOther, 0x27, {1, 2, 3, 4, 5}, 0x7f},  // header valid only
        {u"Moving", kOther, 0x3, Bytes(0x11, 0xab), 0x3e},  // in deleted transition
    };
    Bytes body;
    for (const Var& v : vars) {
      Bytes one = Variable(v, authenticated);
      body.insert(body.end(), one.begin(), one.end());
    }
    fwimage::ImageTree tree = fwimage::ReadImage(NvramVolume(body, authenticated), {});
    const fwimage::VariableStore& store = StoreOf(tree);
    EXPECT_EQ(tree.Faults(), 0);
    EXPECT_EQ(store.offset, 0x48u);
    EXPECT_EQ(store.authenticated, authenticated);
    EXPECT_EQ(store.size, 0x1000u);
    ASSERT_EQ(store.variables.size(), vars.size());
    uint64_t at = 0x1c;
    uint64_t header = authenticated ? 0x3c : 0x20;
    const char* names[] = {"BootOrder", "Lang", "Pending", "Moving"};
    const char* states[] = {"added", "deleted", "header valid only",
                            "added, in deleted transition"};
    for (size_t i = 0; i < vars.size(); ++i) {
      const fwimage::Variable& v = store.variables[i];
      EXPECT_EQ(v.offset, at) << i;
      EXPECT_EQ(v.name, names[i]);
      EXPECT_EQ(v.vendor, G(vars[i].vendor));
      EXPECT_EQ(v.attributes, vars[i].attributes);
      EXPECT_EQ(v.data_size, vars[i].data.size());
      EXPECT_EQ(v.size, header + 2 * (vars[i].name.size() + 1) + vars[i].data.size());
      EXPECT_EQ(fwimage::VariableStateName(v.state), states[i]);
      EXPECT_TRUE(v.faults.empty()) << v.faults.front();
      at = (at + v.size + 3) / 4 * 4;
    }
    EXPECT_EQ(store.free_start, at);
    EXPECT_EQ(store.FreeSpace(), 0x1000 - at);
  }
  EXPECT_EQ(fwimage::VariableAttributeNames(0x27), "NV+BS+RT+TIME_AUTH");
  EXPECT_EQ(fwimage::VariableAttributeNames(0x80), "0x80");
}

// Each store holds one fault; the reader marks it and still reads what the bytes allow.
TEST(VariableStore, MarksEachFaultWhereItIs) {
  Bytes good = Variable({u"A", kGlobal, 7, {1}}, true);
  Bytes bad_state = Variable({u"B", kGlobal, 7, {2}, 0x12}, true);
  Bytes odd_name = Variable({u"C", kGlobal, 7, {3}}, true);
  Put(odd_name, 0x24, 5, 4);  // NameSize 5, DataSize 0: the same length, an odd name
  Put(odd_name, 0x28, 0, 4);
  auto stored = [&](size_t at, uint8_t value) {
    Bytes v = NvramVolume(good);
    v[at] = value;
    return v;
  };
  Bytes too_long = Variable({u"D", kGlobal, 7, {4}}, true);
  Put(too_long, 0x28, 0x2000, 4);  // DataSize past the store
  struct Case {
    const char* what;
    Bytes volume;
    size_t variables;
    std::string store_fault;
    std::string variable_fault;
  } cases[] = {
      {"bad state", NvramVolume(Join({good, bad_state})), 2, "",
       "state 0x12 is not one a variable can be in"},
      {"odd name", NvramVolume(Join({odd_name, good})), 2, "",
       "name of 0x5 bytes is not UTF-16 ending in a 0"},
      {"past the end", NvramVolume(Join({good, too_long})), 2,
       "variable store: variable of 0x2040 bytes runs past the store's end at 0xa8", ""},
      {"data in free space", NvramVolume(Join({good, Bytes{0x00}})), 1,
       "variable store: free space holds data at 0xa8", ""},
      {"store too large", NvramVolume(good, true, 0x3000), 1,
       "variable store: size 0x3000 does not fit the 0x1fb8 bytes after the volume header", ""},
      {"not formatted", stored(0x5c, 0xff), 1,
       "variable store: format 0xff is not formatted (0x5a)", ""},
      {"not healthy", stored(0x5d, 0xff), 1, "variable store: state 0xff is not healthy (0xfe)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fwimage::ImageTree tree = fwimage::ReadImage(c.volume, {});
    const fwimage::VariableStore& store = StoreOf(tree);
    EXPECT_EQ(tree.damage, 1);
    EXPECT_EQ(store.variables.size(), c.variables);
    if (!c.store_fault.empty()) {
      EXPECT_EQ(store.faults, std::vector<std::string>{c.store_fault});
    } else {
      ASSERT_GE(store.variables.size(), 2u);
      EXPECT_EQ(store.variables[1].faults.size() + store.variables[0].faults.size(), 1u);
      const auto& faults =
          store.variables[0].faults.empty() ? store.variables[1].faults : store.variables[0].faults;
      EXPECT_EQ(faults.front(), c.variable_fault);
    }
  }
  // A store that fills the volume to its end is sound.
  fwimage::ImageTree full = fwimage::ReadImage(NvramVolume(good, true, 0x2000 - 0x48), {});
  EXPECT_EQ(full.Faults(), 0);
  EXPECT_EQ(StoreOf(full).FreeSpace(), 0x2000u - 0x48 - 0x1c - 0x44);
  Bytes unknown = NvramVolume({});
  unknown[0x48] ^= 1;
  fwimage::ImageTree tree = fwimage::ReadImage(unknown, {});
  EXPECT_EQ(StoreOf(tree).faults,
            std::vector<std::string>{"variable store: signature AAF32C79-947B-439A-A180-"
                                     "2E144EC37792 is neither variable layout"});
}

// As UEFIExtract reports Debian's OVMF32 variable image: one NVRAM volume, its store at 0x48
// of 0x3ffb8 bytes, free space from 0x64 (0x3ff9c bytes), no variable.
TEST(VariableStore, DebianOvmf32Variables) {
  const char* path = "/usr/share/OVMF/OVMF32_VARS_4M.fd";
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << path << " is missing (Debian package ovmf-ia32)";
  }
  fwimage::ImageTree tree = fwimage::ReadImage(fwimage::ReadWholeFile(path), {});
  EXPECT_EQ(tree.Faults(), 0);
  const fwimage::VariableStore& store = StoreOf(tree);
  EXPECT_TRUE(store.authenticated);
  EXPECT_EQ(store.offset, 0x48u);
  EXPECT_EQ(store.size, 0x3FFB8u);
  EXPECT_EQ(store.offset + store.free_start, 0x64u);
  EXPECT_EQ(store.FreeSpace(), 0x3FF9Cu);
  EXPECT_TRUE(store.variables.empty());
}

}  // namespace
