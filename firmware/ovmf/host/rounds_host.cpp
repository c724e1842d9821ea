// SPDX-License-Identifier: Apache-2.0
#include "rounds_host.h"

#include <cstring>

#include "port_io_sim.h"
#include "sim/board.h"

extern "C" {
#include "rounds.h"
#include "test_pcd.h"
}

// Defined by test_peim.c in the firmware build (renamed by the build: the module has its own).
extern "C" const PeiGuid PCD_PPI_GUID = {
    0x06E81C58, 0x4AD7, 0x44BC, {0x83, 0x90, 0xF1, 0x02, 0x65, 0xF7, 0x24, 0x80}};

namespace ovmf_trace {

namespace {

// RAM for the PEI services pointer below the IDT and for the segment table the test's PCD PPI
// hands out; neither is seen by QEMU's trace (plain RAM), so their places are free choices.
constexpr uint32_t kLowRam = 0x000F0000;
constexpr uint32_t kLowRamSize = 0x20000;
constexpr uint32_t kIdtBase = 0x00100000;
constexpr uint32_t kSegmentTable = 0x00108000;
constexpr uint32_t kConfigWindowBuses = 256;

sim::Board* board = nullptr;
uint32_t host_block = 0;

// The platform's PCD PPI and its descriptor: the test only locates and restores them.
PcdPpi platform_pcd{};
PpiDescriptor platform_descriptor{PPI_DESCRIPTOR_PPI | PPI_DESCRIPTOR_TERMINATE_LIST, &PCD_PPI_GUID,
                                  &platform_pcd};
const PpiDescriptor* installed = &platform_descriptor;

// With the test's PPI in the platform's place, the module's PCD calls reach it; the table it
// hands out is copied into the board's RAM, where the module reads it.
void RouteModulePcd() {
  sim::PeiModel& pei = board->pei;
  if (installed->Ppi != &TestPcdPpi) {
    pei.own_get64 = nullptr;
    pei.own_get_ptr = nullptr;
    return;
  }
  pei.own_get64 = [](uint32_t token) { return TestPcdPpi.Get64(token); };
  pei.own_get_ptr = [](uint32_t token) -> uint32_t {
    void* table = TestPcdPpi.GetPtr(token);
    if (table == nullptr) {
      return 0;
    }
    std::memcpy(board->RamPointer(kSegmentTable, sizeof(TestSegmentTable)), table,
                sizeof(TestSegmentTable));
    return kSegmentTable;
  };
}

EarlyIoStatus ReInstallPpi(PeiServicesPointer, const PpiDescriptor* old_ppi,
                           const PpiDescriptor* new_ppi) {
  if (old_ppi != installed) {
    return EARLYIO_NOT_FOUND;
  }
  installed = new_ppi;
  RouteModulePcd();
  return EARLYIO_SUCCESS;
}

EarlyIoStatus LocatePpi(PeiServicesPointer, const PeiGuid* guid, uint32_t instance,
                        PpiDescriptor** descriptor, void** ppi) {
  if (instance != 0 || std::memcmp(guid, &PCD_PPI_GUID, sizeof *guid) != 0) {
    return EARLYIO_NOT_FOUND;
  }
  if (descriptor != nullptr) {
    *descriptor = const_cast<PpiDescriptor*>(installed);
  }
  *ppi = installed->Ppi;
  return EARLYIO_SUCCESS;
}

// The host block where QEMU's AllocatePages put it.
EarlyIoStatus AllocatePages(PeiServicesPointer, uint32_t, uint32_t pages, uint64_t* memory) {
  board->AddRam(host_block, pages * PAGE_SIZE);
  *memory = host_block;
  return EARLYIO_SUCCESS;
}

PeiServices MakeServices() {
  PeiServices services{};
  services.ReInstallPpi = ReInstallPpi;
  services.LocatePpi = LocatePpi;
  services.AllocatePages = AllocatePages;
  return services;
}

}  // namespace

RoundsResult RunRounds(const RoundsMachine& machine) {
  sim::Board sim_board;
  sim::BoardScope scope(sim_board);
  board = &sim_board;
  host_block = machine.host_block;
  installed = &platform_descriptor;
  sim_board.AddRam(kLowRam, kLowRamSize);
  sim_board.InstallPei(kIdtBase, 0, kSegmentTable);
  sim_board.AddConfigWindow(machine.pcie_base, 0, kConfigWindowBuses);
  for (const ConfigByte& byte : machine.config) {
    sim::PciFunction* f = sim_board.FindFunction(0, byte.bus, byte.device, byte.function);
    if (f == nullptr) {
      f = &sim_board.AddFunction(0, byte.bus, byte.device, byte.function, 0xFFFF, 0xFFFF);
    }
    f->config[byte.reg & 0xFFF] = byte.value;
  }

  static const PeiServices services = MakeServices();
  static const PeiServices* const table = &services;
  RunHostBlockRound(&table, machine.pcie_base);
  RunPcdRound(&table, machine.pcie_base);

  RoundsResult result;
  uint64_t window_end = machine.pcie_base + (uint64_t{kConfigWindowBuses} << 20);
  for (const sim::Access& a : sim_board.trace) {
    bool memory = a.op == sim::Op::Load || a.op == sim::Op::Store;
    if (memory && a.address >= machine.pcie_base && a.address < window_end) {
      result.window_accesses.push_back(a);
    }
    if (a.op == sim::Op::Out && a.address == 0x402 && a.width == 8) {
      result.report += static_cast<char>(a.value);
    }
  }
  board = nullptr;
  return result;
}

}  // namespace ovmf_trace

// The test PEIM's accesses, to the board the rounds run on.
extern "C" {
uint8_t InPort8(uint16_t port) {
  return static_cast<uint8_t>(sim::CurrentBoard().PortIn(port, 8));
}
uint16_t InPort16(uint16_t port) {
  return static_cast<uint16_t>(sim::CurrentBoard().PortIn(port, 16));
}
uint32_t InPort32(uint16_t port) {
  return sim::CurrentBoard().PortIn(port, 32);
}
void OutPort8(uint16_t port, uint8_t value) {
  sim::CurrentBoard().PortOut(port, 8, value);
}
void OutPort16(uint16_t port, uint16_t value) {
  sim::CurrentBoard().PortOut(port, 16, value);
}
void OutPort32(uint16_t port, uint32_t value) {
  sim::CurrentBoard().PortOut(port, 32, value);
}
uint32_t Load32(uint32_t address) {
  return sim::CurrentBoard().Load(address, 32);
}
void Store32(uint32_t address, uint32_t value) {
  sim::CurrentBoard().Store(address, 32, value);
}
void Store8(uint32_t address, uint8_t value) {
  sim::CurrentBoard().Store(address, 8, value);
}
}
