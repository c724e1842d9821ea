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
  Put(odd_name, 0x24, 3, 4);  // NameSize 3, DataSize 2: the same length, an odd name
  Put(odd_name, 0x28, 2, 4);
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
       "name of 0x3 bytes is not UTF-16 ending in a 0"},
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

// A store that claims more than its volume holds is read to the volume's end only, even where
// the image goes on with bytes that read as variables.
TEST(VariableStore, AStoreLargerThanItsVolumeEndsWithIt) {
  Bytes good = Variable({u"A", kGlobal, 7, {1}}, true);
  Bytes image = NvramVolume(good, true, 0x3000);
  Bytes beyond = Join({good, good});
  image.insert(image.end(), beyond.begin(), beyond.end());
  image.resize(0x3000, 0xFF);
  fwimage::ImageTree tree = fwimage::ReadImage(image, {});
  ASSERT_EQ(tree.volumes.size(), 1u);
  const fwimage::VariableStore& store = StoreOf(tree);
  EXPECT_EQ(store.size, 0x2000u - 0x48);
  EXPECT_EQ(store.faults, std::vector<std::string>{"variable store: size 0x3000 does not fit the "
                                                   "0x1fb8 bytes after the volume header"});
  EXPECT_EQ(store.variables.size(), 1u);
  EXPECT_TRUE(store.unread.empty());
  EXPECT_EQ(store.FreeSpace(), 0x2000u - 0x48 - 0x1c - 0x44);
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
  // Its fault-tolerant write block, where UEFIExtract puts it, with the CRC32 the image holds.
  ASSERT_TRUE(store.ftw);
  EXPECT_EQ(store.ftw->offset, 0x41000u);
  EXPECT_EQ(store.ftw->crc, 0x642CAF2Cu);
  EXPECT_TRUE(store.ftw->crc_ok);
  EXPECT_TRUE(store.ftw->valid);
  EXPECT_EQ(store.ftw->queue_size, 0xFE0u);  // its 0x1000 bytes less the header
  EXPECT_EQ(store.ftw->write, "none");
}

// Past bytes that are no variable, the walk goes on at the next variable header; a live
// variable (added) with no data, or with the name and vendor of a live one before it, is marked.
TEST(VariableStore, TheWalkGoesOnAndLiveTwinsAreMarked) {
  Bytes a = Variable({u"A", kGlobal, 7, {1}}, true);  // 0x44 bytes with its name and data
  Bytes b = Variable({u"B", kGlobal, 7, {2}}, true);
  Bytes c = Variable({u"C", kGlobal, 7, {3}}, true);
  Bytes broken_b = b;
  broken_b[0] = 0x00;  // its start id
  auto with = [&](uint8_t state, Bytes data = {1}) {
    return Variable({u"A", kGlobal, 7, data, state}, true);
  };
  struct Case {
    const char* what;
    std::vector<Bytes> vars;
    std::vector<std::string> names;
    std::string store_fault;
    std::string last_fault;  // of the last variable
  } cases[] = {
      {"a broken start id",
       {a, broken_b, c},
       {"A", "C"},
       "variable store: no variable header at 0xa8; read on at the next one, at 0xec",
       ""},
      {"two live twins",
       {a, with(0x3F)},
       {"A", "A"},
       "",
       "a second live variable of this name and vendor (the first at 0x1c of the store)"},
      {"the first deleted", {with(0x3C), a}, {"A", "A"}, "", ""},
      {"the first in deleted transition", {with(0x3E), a}, {"A", "A"}, "", ""},
      {"the same name, another vendor",
       {a, Variable({u"A", kOther, 7, {1}}, true)},
       {"A", "A"},
       "",
       ""},
      {"live with no data", {with(0x3F, {})}, {"A"}, "", "a live variable with no data"},
      {"deleted with no data", {with(0x3C, {})}, {"A"}, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fwimage::ImageTree tree = fwimage::ReadImage(NvramVolume(Join(k.vars)), {});
    const fwimage::VariableStore& store = StoreOf(tree);
    std::vector<std::string> names;
    for (const fwimage::Variable& v : store.variables) {
      names.push_back(v.name);
    }
    EXPECT_EQ(names, k.names);
    EXPECT_EQ(store.faults, k.store_fault.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{k.store_fault});
    EXPECT_EQ(store.variables.back().faults, k.last_fault.empty()
                                                 ? std::vector<std::string>{}
                                                 : std::vector<std::string>{k.last_fault});
    EXPECT_EQ(tree.damage, (k.store_fault.empty() ? 0 : 1) + (k.last_fault.empty() ? 0 : 1));
    // The free space starts after the last variable, whatever was skipped before it.
    EXPECT_EQ(store.free_start, 0x1Cu + Join(k.vars).size());
  }
  // The skipped span is the broken variable's bytes.
  fwimage::ImageTree tree = fwimage::ReadImage(NvramVolume(Join({a, broken_b, c})), {});
  ASSERT_EQ(StoreOf(tree).unread.size(), 1u);
  EXPECT_EQ(StoreOf(tree).unread[0].offset, 0x1Cu + a.size());
  EXPECT_EQ(StoreOf(tree).unread[0].size, b.size());
}

// The corners of the variable walk: state 0x3D (added, then deleted without the transition
// bit) is deleted; a variable that ends exactly at the store's end is whole; a name of no bytes
// is marked and the walk goes on.
TEST(VariableStore, CornersOfTheWalk) {
  Bytes a = Variable({u"A", kGlobal, 7, {1}}, true);  // 0x44 bytes
  Bytes deleted = Variable({u"D", kGlobal, 7, {1}, 0x3D}, true);
  Bytes no_name = Variable({u"", kGlobal, 7, {1, 2, 3}}, true);
  Put(no_name, 0x24, 0, 4);  // NameSize 0, DataSize 5: the same length
  Put(no_name, 0x28, 5, 4);
  // The store's size, 0x1C of header and the variables, ends at the last variable's end.
  Bytes exact = Variable({u"E", kGlobal, 7, Bytes(0x43, 9)}, true);  // 0x3C + 4 + 0x43 = 0x83
  struct Case {
    const char* what;
    Bytes volume;
    std::vector<std::string> states;
    std::vector<std::string> faults;  // of the variables, in order
    int damage;
  } cases[] = {
      {"state 0x3d", NvramVolume(Join({deleted, a})), {"deleted", "added"}, {}, 0},
      {"a name of no bytes",
       NvramVolume(Join({no_name, a})),
       {"added", "added"},
       {"name of 0x0 bytes is not UTF-16 ending in a 0"},
       1},
      {"ending at the store's end", NvramVolume(exact, true, 0x1C + 0x83), {"added"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fwimage::ImageTree tree = fwimage::ReadImage(c.volume, {});
    const fwimage::VariableStore& store = StoreOf(tree);
    std::vector<std::string> states, faults;
    for (const fwimage::Variable& v : store.variables) {
      states.push_back(fwimage::VariableStateName(v.state));
      faults.insert(faults.end(), v.faults.begin(), v.faults.end());
    }
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(faults, c.faults);
    EXPECT_EQ(tree.damage, c.damage) << fwimage::FirstDamage(tree).value_or("");
  }
}

}  // namespace
