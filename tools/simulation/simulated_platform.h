// SPDX-License-Identifier: Apache-2.0
// A simulated board carrying a topology: a host block in RAM, the PEI services with the PCD
// tokens, and the PCD segment table. Requests go through the module's own RegisterAccessTable.
#pragma once

#include <stdint.h>

#include "sim/board.h"
#include "tools/simulation/topology.h"

namespace earlyio {

// Where the platform's pieces sit in the board's physical memory.
constexpr uint32_t kHostBlockAddress = 0x10000000;
constexpr uint32_t kHostBlockSize = 0x49000;  // past the cache enable byte at 0x48418
constexpr uint32_t kPeiRamAddress = 0x00080000;
constexpr uint32_t kPeiRamSize = 0x10000;
constexpr uint32_t kIdtBase = 0x00088000;
constexpr uint32_t kSegmentTableAddress = 0x00100000;

// What the translation of one CSR record gave.
struct CsrAnswer {
  uint32_t address = 0;
  uint32_t attribute = 0;  // the record's Attribute afterwards (it went in as 0)
  bool cache_hit = false;
  // On a miss: where the box landed, read back from the flat address and the segment's base.
  uint32_t segment = 0;
  uint32_t segment_base = 0;
  bool base_fallback = false;  // the PCI Express base (PCD token 9) stood in for the segment's
  uint32_t bus = 0;
  uint32_t device = 0;
  uint32_t function = 0;
};

class SimulatedPlatform {
 public:
  // Builds the board (tracing off) and installs it as the current board while this lives.
  explicit SimulatedPlatform(const Topology& topology);
  SimulatedPlatform(const SimulatedPlatform&) = delete;
  SimulatedPlatform& operator=(const SimulatedPlatform&) = delete;

  sim::Board& board() { return board_; }

  // Translates the record {csr_offset, location, Attribute 0, the host block} through the
  // table's CSR get-address slot. Fatal stops are left in board().fatal_stops. The cache
  // answers from the second translation on: before the first, its words hold nothing.
  CsrAnswer TranslateCsr(uint32_t csr_offset, uint32_t location);

  // The flat address of a PcieAddress through the table's PCI Express get-address slot; with
  // `host` false the record names no host block.
  uint32_t PcieAddressOf(uint32_t offset, uint16_t segment, bool host);

  // Turns the host block's cache on or off.
  void SetCacheEnable(bool enable);

  // Forgets what the PEI model and the fatal-stop list recorded, keeping their storage.
  void ClearRecords();

 private:
  sim::Board board_;
  sim::BoardScope scope_;
  uint8_t* host_;              // the host block's bytes in the board's RAM
  bool cache_filled_ = false;  // a translation has written the cache words
};

}  // namespace earlyio
