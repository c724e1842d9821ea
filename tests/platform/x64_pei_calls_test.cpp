// SPDX-License-Identifier: Apache-2.0
// The x86-64 backend's calls into the PEI services and the PCD PPI, run on the host (itself
// x86-64) against tables laid out as the PI rules publish them for X64 (8-byte
// pointers) and functions of the Microsoft x64 convention, placed below 4 GiB. Its fatal stop is
// the simulated board's, which records the stop and comes back.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "platform/x64/pei_calls.h"
#include "sim/board.h"

namespace {

// The X64 layouts, written out: the services table's 24-byte header and its first three
// services; the PCD PPI's first six.
// The services' LocatePpi as the module's call types it (a call through any other type is one
// the sanitizer refuses); its place in the table is the published one.
using LocatePpiFn = EfiStatus(__attribute__((ms_abi)) *)(const void* services, const EfiGuid* guid,
                                                         uint64_t instance, void** descriptor,
                                                         void** ppi);
using Get64Fn = uint64_t(__attribute__((ms_abi)) *)(uint64_t token);
using GetPtrFn = void*(__attribute__((ms_abi)) *)(uint64_t token);
struct ServicesTable {
  uint8_t header[24];
  void* install_ppi;
  void* reinstall_ppi;
  LocatePpiFn locate_ppi;
};
static_assert(offsetof(ServicesTable, locate_ppi) == 40);
struct PcdPpi {
  void* set_sku;
  void* get8;
  void* get16;
  void* get32;
  Get64Fn get64;
  GetPtrFn get_ptr;
};
static_assert(offsetof(PcdPpi, get64) == 32 && offsetof(PcdPpi, get_ptr) == 40);

// What the fakes were called with, and what GetPtr answers.
struct Seen {
  const void* services = nullptr;
  const void* guid = nullptr;
  uint64_t instance = 99;
  void** descriptor = reinterpret_cast<void**>(1);
  std::vector<uint64_t> tokens;
  uint64_t pointer = 0;
  void* ppi = nullptr;
} seen;

__attribute__((ms_abi)) EfiStatus FakeLocatePpi(const void* services, const EfiGuid* guid,
                                                uint64_t instance, void** descriptor, void** ppi) {
  seen.services = services;
  seen.guid = guid;
  seen.instance = instance;
  seen.descriptor = descriptor;
  *ppi = seen.ppi;
  return 0x8000000E;
}
__attribute__((ms_abi)) EfiStatus FakeLocateNothing(const void*, const EfiGuid*, uint64_t, void**,
                                                    void**) {
  return 0x8000000E;
}
__attribute__((ms_abi)) uint64_t FakeGet64(uint64_t token) {
  seen.tokens.push_back(token);
  return 0xABCD1234E0000000ull;
}
__attribute__((ms_abi)) void* FakeGetPtr(uint64_t token) {
  seen.tokens.push_back(token);
  return reinterpret_cast<void*>(seen.pointer);
}

// The services pointer's location, the services table and the PPI, in one page below 4 GiB.
struct Low {
  void* services_table;  // what the services pointer designates
  ServicesTable services;
  PcdPpi pcd;
};

class X64PeiCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    void* page =
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    low_ = static_cast<Low*>(page);
    std::memset(low_, 0xCC, sizeof *low_);
    low_->services_table = &low_->services;
    low_->services.locate_ppi = FakeLocatePpi;
    low_->pcd.get64 = FakeGet64;
    low_->pcd.get_ptr = FakeGetPtr;
    seen = Seen{};
    seen.ppi = &low_->pcd;
  }
  void TearDown() override { munmap(low_, 4096); }
  uint32_t Address(const void* p) const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  }

  Low* low_ = nullptr;
  sim::Board board_;
  sim::BoardScope scope_{board_};
};

TEST_F(X64PeiCalls, LocatePpiGetsItsFiveArgumentsInTheMicrosoftOrderAndThePpiComesBack) {
  EfiGuid guid{};
  uint32_t ppi = 0;
  EXPECT_EQ(PeiLocatePpi(Address(&low_->services_table), &guid, 0, nullptr, &ppi), 0x8000000Eu);
  EXPECT_EQ(seen.services, &low_->services_table);
  EXPECT_EQ(seen.guid, &guid);
  EXPECT_EQ(seen.instance, 0u);
  EXPECT_EQ(seen.descriptor, nullptr);
  EXPECT_EQ(ppi, Address(&low_->pcd));
}

TEST_F(X64PeiCalls, LocatePpiThatFindsNothingLeavesThePointerAsItWas) {
  uint32_t ppi = 0x5678;
  low_->services.locate_ppi = FakeLocateNothing;
  PeiLocatePpi(Address(&low_->services_table), nullptr, 0, nullptr, &ppi);
  EXPECT_EQ(ppi, 0x5678u);
}

TEST_F(X64PeiCalls, Get64AndGetPtrAreTheFifthAndSixthSlotsAndPassTheTokenUnchanged) {
  seen.pointer = 0xFFFFF000;
  EXPECT_EQ(PcdPpiGet64(Address(&low_->pcd), 9), 0xABCD1234E0000000ull);
  EXPECT_EQ(PcdPpiGetPtr(Address(&low_->pcd), 10), 0xFFFFF000u);
  EXPECT_EQ(seen.tokens, (std::vector<uint64_t>{9, 10}));
  EXPECT_TRUE(board_.fatal_stops.empty());
}

TEST_F(X64PeiCalls, APointerAtOrAbove4GiBStopsNamingTheTokenAndReadsAsZero) {
  for (uint64_t pointer : {0x100000000ull, 0xFFFFFFFF00030000ull}) {
    SCOPED_TRACE(pointer);
    board_.fatal_stops.clear();
    seen.pointer = pointer;
    EXPECT_EQ(PcdPpiGetPtr(Address(&low_->pcd), 10), 0u);
    ASSERT_EQ(board_.fatal_stops.size(), 1u);
    EXPECT_EQ(board_.fatal_stops[0].format, "\nPcd token %d points above 4 GiB. \n");
    EXPECT_EQ(board_.fatal_stops[0].args, std::vector<uint32_t>{10});
    EXPECT_EQ(board_.fatal_stops[0].host, 0u);
  }
}

}  // namespace
