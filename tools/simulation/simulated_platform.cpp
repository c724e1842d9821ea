// SPDX-License-Identifier: Apache-2.0
#include "tools/simulation/simulated_platform.h"

#include <cstring>

#include "common/register_layouts.h"
#include "regaccess/access_table.h"
#include "regaccess/host_block.h"
#include "regaccess/segment_base.h"
#include "regaccess/segment_table.h"

namespace earlyio {

namespace {

uint32_t Word(const uint8_t* host, uint32_t offset) {
  uint32_t value;
  // memcpy reads a 32-bit word at any byte offset in the host's byte order.
  std::memcpy(&value, host + offset, 4);
  return value;
}

void PokeBase(sim::Board& board, uint32_t entry, const BasePair& base) {
  // The 64-bit BaseAddress is written as two 32-bit halves, low first and high 4 bytes on.
  board.Poke32(entry + offsetof(SegmentEntry, BaseAddress), base.low);
  board.Poke32(entry + offsetof(SegmentEntry, BaseAddress) + 4, base.high);
}

}  // namespace

// board_ is declared before scope_, so the board exists before the scope installs it as current.
SimulatedPlatform::SimulatedPlatform(const Topology& t) : scope_(board_) {
  board_.tracing = false;
  board_.AddRam(kHostBlockAddress, kHostBlockSize);
  for (uint32_t s = 0; s < t.segment_base.size(); ++s) {
    // High and low halves go to separate arrays, 4 bytes per segment.
    board_.Poke32(kHostBlockAddress + HOST_SEGMENT_BASE_HIGH + 4 * s, t.segment_base[s].high);
    board_.Poke32(kHostBlockAddress + HOST_SEGMENT_BASE_LOW + 4 * s, t.segment_base[s].low);
  }
  uint32_t topology = kHostBlockAddress + HOST_CSR_TOPOLOGY;
  for (uint32_t s = 0; s < t.stack_bus.size(); ++s) {
    for (uint32_t i = 0; i < t.stack_bus[s].size(); ++i) {
      // Each socket has TOPOLOGY_STACKS_PER_SOCKET bytes, so socket 1 stack 2 goes at
      // TOPOLOGY_STACK_BUS + TOPOLOGY_STACKS_PER_SOCKET + 2.
      board_.Poke8(topology + TOPOLOGY_STACK_BUS + TOPOLOGY_STACKS_PER_SOCKET * s + i,
                   t.stack_bus[s][i]);
    }
  }
  board_.Poke8(topology + TOPOLOGY_CPU_TYPE, t.cpu_type);
  board_.Poke32(topology + TOPOLOGY_SOCKET_PRESENT_MAP, t.socket_present_map);
  board_.Poke32(topology + TOPOLOGY_FPGA_PRESENT_MAP, t.fpga_present_map);
  board_.Poke8(topology + TOPOLOGY_INSTANCE_GROUP_SIZE, t.instance_group_size);
  board_.Poke8(kHostBlockAddress + HOST_XLAT_CACHE_ENABLE, t.cache_enable ? 1 : 0);

  // The PCD table: a header and its entries, or, with none given, a header whose Length is 0
  // and room for entry 0, which the built-in table's set-up writes.
  uint32_t entries = t.segment_table ? static_cast<uint32_t>(t.segment_table->size()) : 0;
  board_.AddRam(kSegmentTableAddress, SegmentEntryOffset(entries > 0 ? entries : 1));
  board_.Poke32(kSegmentTableAddress + offsetof(SegmentTable, Signature),
                0x4746434D);  // "MCFG"
  if (t.segment_table) {
    // SegmentEntryOffset(n) is where entry n starts, so for n entries it is also the table's
    // Length and its RAM size.
    board_.Poke32(kSegmentTableAddress + SEGMENT_TABLE_LENGTH, SegmentEntryOffset(entries));
    for (uint32_t i = 0; i < entries; ++i) {
      uint32_t entry = kSegmentTableAddress + SegmentEntryOffset(i);
      PokeBase(board_, entry, (*t.segment_table)[i]);
      // Entry i serves segment i, and EndBus 0xFF lets it reach every bus.
      board_.Poke16(entry + offsetof(SegmentEntry, Segment), static_cast<uint16_t>(i));
      board_.Poke8(entry + offsetof(SegmentEntry, EndBus), 0xFF);
    }
  }
  board_.AddRam(kPeiRamAddress, kPeiRamSize);
  board_.InstallPei(kIdtBase, t.pcie_base, kSegmentTableAddress);
  // host_ is taken last, after every AddRam call.
  host_ = board_.RamPointer(kHostBlockAddress, kHostBlockSize);
}

CsrAnswer SimulatedPlatform::TranslateCsr(uint32_t csr_offset, uint32_t location) {
  // The socket, instance and reserved fields are split out of `location` by the CSR layout;
  // Attribute goes in as 0.
  CsrAddress record = {csr_offset,
                       static_cast<uint8_t>(regfield::csr::kInstance.Get(location)),
                       static_cast<uint8_t>(regfield::csr::kSocket.Get(location)),
                       static_cast<uint16_t>(regfield::csr::kReserved.Get(location)),
                       0,
                       kHostBlockAddress};
  // A miss always refills the cache words; with the cache on, unchanged words mean the
  // translation answered from them.
  uint32_t key = Word(host_, HOST_XLAT_CACHE_KEY);
  uint32_t where = Word(host_, HOST_XLAT_CACHE_LOCATION);
  uint32_t page = Word(host_, HOST_XLAT_CACHE_BASE);

  // The cache words hold nothing until a translation fills them: the first one runs with the
  // enable byte off, so that words nobody wrote never answer.
  const uint8_t enable = host_[HOST_XLAT_CACHE_ENABLE];
  if (!cache_filled_) {
    host_[HOST_XLAT_CACHE_ENABLE] = 0;
  }
  CsrAnswer answer;
  RegisterAccessTable.GetAddress[ADDR_CSR](0, 0, &record, &answer.address);
  // The enable byte is put back afterwards, so a value set by SetCacheEnable holds from the second
  // translation on.
  host_[HOST_XLAT_CACHE_ENABLE] = enable;
  const bool filled = cache_filled_;
  cache_filled_ = true;
  answer.attribute = record.Attribute;
  // A hit needs a prior fill, the cache on, and all three words unchanged. A repeat of the same
  // record with the cache on is a hit and leaves segment, bus, device and function at 0.
  answer.cache_hit = filled && enable != 0 && key == Word(host_, HOST_XLAT_CACHE_KEY) &&
                     where == Word(host_, HOST_XLAT_CACHE_LOCATION) &&
                     page == Word(host_, HOST_XLAT_CACHE_BASE);
  if (!answer.cache_hit) {
    // The socket is used as the segment, and its base is resolved through the host block.
    PcieAddress segment = {0, record.SocketId, 0, 0, kHostBlockAddress};
    answer.segment = record.SocketId;
    answer.segment_base = ResolveSegmentBase(&segment);
    // get64_tokens accumulates until ClearRecords, so a token 9 read by any earlier request also
    // sets the flag.
    for (uint32_t token : board_.pei.get64_tokens) {
      answer.base_fallback = answer.base_fallback || token == 9;
    }
    // With base 0x80000000 and address 0x82054040, the offset 0x02054040 gives bus 0x20, device
    // 0x0a and function 4.
    uint32_t offset = answer.address - answer.segment_base;
    answer.bus = regfield::cfg::kBus.Get(offset);
    answer.device = regfield::cfg::kDevice.Get(offset);
    answer.function = regfield::cfg::kFunction.Get(offset);
  }
  return answer;
}

uint32_t SimulatedPlatform::PcieAddressOf(uint32_t offset, uint16_t segment, bool host) {
  // With `host` false, the record's host-block field is 0.
  PcieAddress record = {offset, segment, 0, 0, host ? kHostBlockAddress : 0};
  uint32_t address = 0;
  // The result stays 0 if the slot writes nothing.
  RegisterAccessTable.GetAddress[ADDR_PCIE](0, 0, &record, &address);
  return address;
}

void SimulatedPlatform::SetCacheEnable(bool enable) {
  // Before the first translation this is overridden for that one call, since the cache words hold
  // nothing yet.
  host_[HOST_XLAT_CACHE_ENABLE] = enable ? 1 : 0;
}

void SimulatedPlatform::ClearRecords() {
  board_.fatal_stops.clear();
  board_.pei.locate_calls.clear();
  board_.pei.get64_tokens.clear();
  board_.pei.getptr_tokens.clear();
  board_.pei.errors.clear();
}

}  // namespace earlyio
