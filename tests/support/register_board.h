// SPDX-License-Identifier: Apache-2.0
// A simulated board for the register-access service: PEI services and the PCD in RAM, a
// token-10 segment table buffer, a host block, and a configuration window for segment 0 at
// the low half of the PCI Express base token.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "regaccess/segment_table.h"
#include "sim/board.h"
#include "support/host_block.h"

namespace regtest {

constexpr uint32_t kIdtBase = 0x00018000;
constexpr uint32_t kSegmentTable = 0x00030000;  // token 10
constexpr uint32_t kHost = test::kHostBlockBase;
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

  void SetHostSegmentBase(uint32_t segment, uint32_t high, uint32_t low) {
    host_.SetSegmentBase(segment, static_cast<uint64_t>(high) << 32 | low);
  }
  // The token-10 table's Length and entries, written behind the module's back.
  void SetProvidedTableLength(uint32_t length) { board_.Poke32(kSegmentTable + 4, length); }
  void SetProvidedEntry(uint32_t segment, uint32_t low, uint32_t high, uint16_t segment_field) {
    uint32_t entry = kSegmentTable + 16 + 16 * segment;
    board_.Poke32(entry, low);
    board_.Poke32(entry + 4, high);
    board_.Poke16(entry + 8, segment_field);
  }

  size_t Get64Reads() const { return board_.pei.get64_tokens.size(); }
  size_t GetPtrReads() const { return board_.pei.getptr_tokens.size(); }

  sim::Board board_;
  sim::BoardScope scope_{board_};
  test::HostBlock host_{board_};
  SegmentTable builtin_saved_;
};

// CsrOffset of a register: box type, functional block, size code, register offset.
constexpr uint32_t Csr(uint32_t box_type, uint32_t functional_block, uint32_t size, uint32_t reg) {
  return box_type << 24 | functional_block << 16 | size << 13 | reg;
}

// A three-socket CPU topology (CPU type 0, groups of 3). Socket s's stack k is on bus
// 0x10 * (s + 1) + k; sockets 0 and 1 have host-block bases, socket 2 falls back to the token.
class CsrBoardTest : public RegisterBoardTest {
 protected:
  static constexpr uint32_t kSocket0Base = kPcieBaseLow;
  static constexpr uint32_t kSocket1Base = 0xD0000000;

  CsrBoardTest() {
    host_.SetSocketPresentMap(0b111).SetCpuType(0).SetInstanceGroupSize(3);
    for (uint32_t socket = 0; socket < 3; ++socket) {
      for (uint32_t stack = 0; stack < 6; ++stack) {
        host_.SetStackBus(socket, stack, static_cast<uint8_t>(0x10 * (socket + 1) + stack));
      }
    }
    SetHostSegmentBase(0, 0, kSocket0Base);
    SetHostSegmentBase(1, 0, kSocket1Base);
    board_.AddConfigWindow(kSocket1Base, 1);
  }

  // Accesses to the host block, and how many of them were stores.
  std::vector<sim::Access> HostAccesses() const { return AccessesIn(kHost, test::kHostBlockSize); }
  size_t HostStores() const {
    size_t stores = 0;
    for (const sim::Access& access : HostAccesses()) {
      stores += access.op == sim::Op::Store;
    }
    return stores;
  }
};

}  // namespace regtest
