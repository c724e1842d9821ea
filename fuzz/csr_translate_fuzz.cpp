// SPDX-License-Identifier: Apache-2.0
// CSR translation with arbitrary topology, segment bases, cache words and records, one or
// several translations in a row. After each translation:
//  - the record's Attribute bits 11:8 hold Size and nothing else in the record changed;
//  - every access is a load or store of a named host-block field at its width (the cache
//    words, the socket's segment base words, the CsrTopology fields the lookups read), or the
//    PEI services pointer below the IDT when the PCI Express base token is read;
//  - a hit reads no topology or base and writes nothing, and yields the page of the previous
//    miss with the new register offset;
//  - a miss yields the segment base plus the bus, device and function that the lookups return
//    (cut to 8, 5 and 3 bits) and the register offset, then writes key, location and page.
#include <stdint.h>

#include "fuzz_support.h"
#include "regaccess/access_table.h"
#include "regaccess/box_lookup.h"
#include "regaccess/csr_translate.h"
#include "regaccess/host_block.h"
#include "regaccess/records.h"

namespace {

constexpr uint32_t kHost = 0x10000000;
constexpr uint32_t kHostSize = HOST_XLAT_CACHE_ENABLE + 1;  // the highest field is its last byte
constexpr uint32_t kTopology = kHost + HOST_CSR_TOPOLOGY;
constexpr uint32_t kTopologyBytes = 0x28;
constexpr uint32_t kLookupFieldsEnd =
    HOST_CSR_TOPOLOGY + TOPOLOGY_STACK_BUS + TOPOLOGY_STACKS_PER_SOCKET * 256;
constexpr uint32_t kIdtBase = 0x00200000;
constexpr int kMaxTranslations = 8;

// Record modes, from the input.
constexpr uint8_t MODE_SAME_PAGE = 0x10;   // the previous record's page, a new register offset
constexpr uint8_t MODE_TABLE_SLOT = 0x20;  // through RegisterAccessTable's CSR get-address
constexpr uint8_t MODE_NO_HOST = 0x0F;     // all four low bits: a record without a host block

uint32_t Location(const CsrAddress& r) {
  return r.BoxInstance | static_cast<uint32_t>(r.SocketId) << 8 |
         static_cast<uint32_t>(r.Reserved) << 16;
}

// True when the access reads a named field that this translation may read.
bool NamedRead(const sim::Access& a, uint32_t socket) {
  uint32_t at = a.address;
  if (at == kIdtBase - 4) {
    return a.width == 32;  // the PEI services pointer, for the PCI Express base token
  }
  if (at < kHost || at - kHost >= kHostSize) {
    return false;
  }
  uint32_t offset = at - kHost;
  switch (offset) {
    case HOST_XLAT_CACHE_ENABLE:
      return a.width == 8;
    case HOST_XLAT_CACHE_KEY:
    case HOST_XLAT_CACHE_LOCATION:
    case HOST_XLAT_CACHE_BASE:
      return a.width == 32;
    case HOST_CSR_TOPOLOGY + TOPOLOGY_CPU_TYPE:
    case HOST_CSR_TOPOLOGY + TOPOLOGY_INSTANCE_GROUP_SIZE:
      return a.width == 8;
    case HOST_CSR_TOPOLOGY + TOPOLOGY_SOCKET_PRESENT_MAP:
    case HOST_CSR_TOPOLOGY + TOPOLOGY_FPGA_PRESENT_MAP:
      return a.width == 32;
    default:
      break;
  }
  if (socket < HOST_SEGMENT_COUNT && (offset == HOST_SEGMENT_BASE_HIGH + 4 * socket ||
                                      offset == HOST_SEGMENT_BASE_LOW + 4 * socket)) {
    return a.width == 32;
  }
  uint32_t row = HOST_CSR_TOPOLOGY + TOPOLOGY_STACK_BUS + TOPOLOGY_STACKS_PER_SOCKET * socket;
  return offset >= row && offset < row + TOPOLOGY_STACKS_PER_SOCKET && a.width == 8;
}

bool TouchesLookupFields(const sim::Access& a) {
  return a.address >= kHost + HOST_SEGMENT_BASE_HIGH && a.address < kHost + HOST_XLAT_CACHE_KEY;
}

// Bus, device and function as the lookups answer for this record, asked again with the trace
// off; their fatal stops are put back as they were.
uint32_t ExpectedCfgOffset(sim::Board& board, const CsrAddress& r) {
  bool tracing = board.tracing;
  size_t stops = board.fatal_stops.size();
  board.tracing = false;
  uint8_t box = static_cast<uint8_t>(r.CsrOffset >> CSR_BOX_TYPE_SHIFT);
  uint8_t block = static_cast<uint8_t>(r.CsrOffset >> CSR_FUNCTIONAL_BLOCK_SHIFT);
  uint32_t bus = LookupBoxBus(r.Host, r.SocketId, box, r.BoxInstance, block, kTopology);
  uint32_t device = LookupBoxDevice(r.Host, box, r.BoxInstance, block, kTopology);
  uint32_t function = LookupBoxFunction(r.Host, box, r.BoxInstance, block, kTopology);
  board.fatal_stops.resize(stops);
  board.tracing = tracing;
  return (bus & 0xFF) << 20 | (device & 0x1F) << 15 | (function & 0x7) << 12 |
         (r.CsrOffset & CSR_REGISTER_OFFSET_MASK);
}

// The socket's base: the host block's words for sockets 0 and 1 when not both zero, else the
// low half of the PCI Express base token.
uint32_t ExpectedBase(sim::Board& board, uint32_t socket, bool* token_read) {
  *token_read = true;
  if (socket < HOST_SEGMENT_COUNT) {
    uint32_t high = board.Peek32(kHost + HOST_SEGMENT_BASE_HIGH + 4 * socket);
    uint32_t low = board.Peek32(kHost + HOST_SEGMENT_BASE_LOW + 4 * socket);
    if (high != 0 || low != 0) {
      *token_read = false;
      return low;
    }
  }
  return static_cast<uint32_t>(board.pei.pcie_base);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  sim::Board board;
  sim::BoardScope scope(board);
  // RAM only where the host block's named fields are: the segment bases with the topology
  // (StackBus rows reach up to socket 255), and the cache.
  board.AddRam(kHost + HOST_SEGMENT_BASE_HIGH, kLookupFieldsEnd - HOST_SEGMENT_BASE_HIGH);
  board.AddRam(kHost + HOST_XLAT_CACHE_KEY, kHostSize - HOST_XLAT_CACHE_KEY);
  board.AddRam(kIdtBase - 0x1000, 0x2000);

  for (uint32_t i = 0; i < kTopologyBytes; ++i) {
    board.Poke8(kTopology + i, in.Take<uint8_t>());
  }
  for (uint32_t s = 0; s < HOST_SEGMENT_COUNT; ++s) {
    board.Poke32(kHost + HOST_SEGMENT_BASE_HIGH + 4 * s, in.Take<uint32_t>());
    board.Poke32(kHost + HOST_SEGMENT_BASE_LOW + 4 * s, in.Take<uint32_t>());
  }
  board.Poke32(kHost + HOST_XLAT_CACHE_KEY, in.Take<uint32_t>());
  board.Poke32(kHost + HOST_XLAT_CACHE_LOCATION, in.Take<uint32_t>());
  board.Poke32(kHost + HOST_XLAT_CACHE_BASE, in.Take<uint32_t>());
  board.Poke8(kHost + HOST_XLAT_CACHE_ENABLE, in.Take<uint8_t>());
  board.InstallPei(kIdtBase, in.Take<uint64_t>(), 0);

  CsrAddress previous{};
  bool missed_before = false;
  uint32_t last_miss_page = 0;
  for (int n = 0; n < kMaxTranslations && !in.Empty(); ++n) {
    uint8_t mode = in.Take<uint8_t>();
    CsrAddress record{};
    record.CsrOffset = in.Take<uint32_t>();
    uint32_t location = in.Take<uint32_t>();
    record.BoxInstance = static_cast<uint8_t>(location);
    record.SocketId = static_cast<uint8_t>(location >> 8);
    record.Reserved = static_cast<uint16_t>(location >> 16);
    record.Attribute = in.Take<uint32_t>();
    record.Host = (mode & MODE_NO_HOST) == MODE_NO_HOST ? 0 : kHost;
    if ((mode & MODE_SAME_PAGE) != 0 && n > 0) {
      uint32_t reg = record.CsrOffset & CSR_REGISTER_OFFSET_MASK;
      record = previous;
      record.CsrOffset = (record.CsrOffset & CSR_PAGE_MASK) | reg;
    }
    const CsrAddress before = record;
    uint32_t ignored0 = in.Take<uint32_t>();

    bool hit = record.Host != 0 && board.Peek8(kHost + HOST_XLAT_CACHE_ENABLE) != 0 &&
               board.Peek32(kHost + HOST_XLAT_CACHE_KEY) == (record.CsrOffset & CSR_PAGE_MASK) &&
               board.Peek32(kHost + HOST_XLAT_CACHE_LOCATION) == Location(record);
    uint32_t cached_page = board.Peek32(kHost + HOST_XLAT_CACHE_BASE);
    size_t tokens = board.pei.get64_tokens.size() + board.pei.getptr_tokens.size();
    size_t stops = board.fatal_stops.size();
    board.trace.clear();

    uint32_t address = 0xA5A5A5A5;
    EfiStatus status =
        (mode & MODE_TABLE_SLOT) != 0
            ? RegisterAccessTable.GetAddress[ADDR_CSR](ignored0, ~ignored0, &record, &address)
            : TranslateCsrAddress(ignored0, ~ignored0, &record, &address);

    uint32_t size_code = (before.CsrOffset >> CSR_SIZE_SHIFT) & CSR_SIZE_MASK;
    fuzz::Expect(board,
                 record.Attribute == ((before.Attribute & ~0xF00u) | size_code << 8) &&
                     record.CsrOffset == before.CsrOffset && Location(record) == Location(before) &&
                     record.Host == before.Host,
                 "Attribute bits 11:8 take Size; nothing else in the record changes");
    for (size_t i = stops; i < board.fatal_stops.size(); ++i) {
      fuzz::Expect(board, board.fatal_stops[i].host == record.Host,
                   "a fatal stop carries the record's host block");
    }
    if (record.Host == 0) {
      fuzz::Expect(board, board.trace.empty(), "a record without a host block reads nothing");
      continue;
    }
    fuzz::Expect(board, status == EFI_SUCCESS, "translation with a host block returns success");

    size_t stores = 0;
    for (const sim::Access& a : board.trace) {
      if (a.op == sim::Op::Store) {
        ++stores;
        continue;
      }
      fuzz::Expect(board, a.op == sim::Op::Load && NamedRead(a, record.SocketId),
                   "a load outside the host block's named fields");
    }
    uint32_t reg = record.CsrOffset & CSR_REGISTER_OFFSET_MASK;
    if (hit) {
      fuzz::Expect(board, stores == 0, "a hit writes nothing");
      for (const sim::Access& a : board.trace) {
        fuzz::Expect(board, !TouchesLookupFields(a), "a hit reads no topology or segment base");
      }
      fuzz::Expect(board, board.pei.get64_tokens.size() + board.pei.getptr_tokens.size() == tokens,
                   "a hit reads no token");
      fuzz::Expect(board, address == (cached_page | reg), "a hit yields the cached page");
      fuzz::Expect(board, !missed_before || address == (last_miss_page | reg),
                   "a hit yields the page of the previous miss");
    } else {
      size_t n_trace = board.trace.size();
      fuzz::Expect(board,
                   stores == 3 && n_trace >= 3 &&
                       board.trace[n_trace - 3] == sim::Store(kHost + HOST_XLAT_CACHE_KEY, 32,
                                                              record.CsrOffset & CSR_PAGE_MASK) &&
                       board.trace[n_trace - 2] ==
                           sim::Store(kHost + HOST_XLAT_CACHE_LOCATION, 32, Location(record)) &&
                       board.trace[n_trace - 1] ==
                           sim::Store(kHost + HOST_XLAT_CACHE_BASE, 32, address & CSR_PAGE_MASK),
                   "a miss ends by writing key, location and page, and writes nothing else");
      bool token_read = false;
      uint32_t base = ExpectedBase(board, record.SocketId, &token_read);
      uint32_t expected = base + ExpectedCfgOffset(board, record);
      fuzz::Expect(board, address == expected,
                   "a miss yields the base plus the bus, device, function and register");
      fuzz::Expect(board, board.pei.get64_tokens.size() == tokens + (token_read ? 1u : 0u),
                   "the base token is read only for a base of zero");
      missed_before = true;
      last_miss_page = address & CSR_PAGE_MASK;
    }
    fuzz::Expect(board, board.unmapped_loads == 0 && board.unmapped_stores == 0,
                 "an access outside the host block");
    previous = record;
  }
  return 0;
}
