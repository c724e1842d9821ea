// A simulated board for the register-access service: PEI services and the PCD in RAM, a
// token-10 segment table buffer, a host block, and a configuration window for segment 0 at
// the low half of the PCI Express base token.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "regaccess/segment_table.h"
#include "sim/board.h"

namespace regtest {

constexpr uint32_t kIdtBase = 0x00018000;
constexpr uint32_t kSegmentTable = 0x00030000;  // token 10
constexpr uint32_t kHost = 0x00100000;
constexpr uint64_t kPcieBase = 0x00000001E0000000;  // token 9: the high half is never used
constexpr uint32_t kPcieBaseLow = 0xE0000000;
constexpr uint32_t kWindowSize = 256u << 20;

// Configuration offset in the CfgAddress layout.
constexpr uint32_t Cfg(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg) {
  return bus << 20 | device << 15 | function << 12 | reg;
}

class RegisterBoardTest : public ::testing::Test {
 protected:
  RegisterBoardTest() : builtin_saved_(BuiltinSegmentTable) {
    board_.AddRam(0x00010000, 0x10000);
    board_.AddRam(kSegmentTable, 0x1000);
    board_.AddRam(kHost, 0x50000);
    board_.InstallPei(kIdtBase, kPcieBase, kSegmentTable);
    board_.AddConfigWindow(kPcieBaseLow, 0);
  }
  // Tests may plant bases in the built-in table to show it is read; put it back.
  ~RegisterBoardTest() override { BuiltinSegmentTable = builtin_saved_; }

  // Forgets the accesses and PCD calls made so far.
  void ClearRecords() {
    board_.trace.clear();
    board_.pei.locate_calls.clear();
    board_.pei.get64_tokens.clear();
    board_.pei.getptr_tokens.clear();
  }

  // The accesses made in [base, base + size), in order.
  std::vector<sim::Access> AccessesIn(uint32_t base, uint32_t size) const {
    std::vector<sim::Access> found;
    for (const sim::Access& access : board_.trace) {
      bool memory = access.op == sim::Op::Load || access.op == sim::Op::Store;
      if (memory && access.address - base < size) {
        found.push_back(access);
      }
    }
    return found;
  }
  std::vector<sim::Access> WindowAccesses() const { return AccessesIn(kPcieBaseLow, kWindowSize); }

  void SetHostSegmentBase(uint32_t segment, uint32_t high, uint32_t low);
  // The token-10 table's Length and entries, written behind the module's back.
  void SetProvidedTableLength(uint32_t length) { board_.Poke32(kSegmentTable + 4, length); }
  void SetProvidedEntry(uint32_t segment, uint32_t low, uint32_t high, uint16_t segment_field) {
    uint32_t entry = kSegmentTable + SegmentEntryOffset(segment);
    board_.Poke32(entry, low);
    board_.Poke32(entry + 4, high);
    board_.Poke16(entry + 8, segment_field);
  }

  size_t Get64Reads() const { return board_.pei.get64_tokens.size(); }
  size_t GetPtrReads() const { return board_.pei.getptr_tokens.size(); }

  sim::Board board_;
  sim::BoardScope scope_{board_};
  SegmentTable builtin_saved_;
};

inline void RegisterBoardTest::SetHostSegmentBase(uint32_t segment, uint32_t high, uint32_t low) {
  board_.Poke32(kHost + 0x1B614 + 4 * segment, high);
  board_.Poke32(kHost + 0x1B61C + 4 * segment, low);
}

}  // namespace regtest
