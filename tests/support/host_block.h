// SPDX-License-Identifier: Apache-2.0
// A host data block in the simulated board's RAM, with setters for every field the
// register-access service reads and accessors for the cache words it writes. Setters poke
// memory without tracing, so a test's trace holds only what the module does.
#pragma once

#include <stdint.h>

#include <array>

#include "regaccess/host_block.h"
#include "sim/board.h"

namespace test {

constexpr uint32_t kHostBlockBase = 0x00100000;
constexpr uint32_t kHostBlockSize = 0x50000;  // past the cache enable byte at 0x48418

class HostBlock {
 public:
  // Adds zero-filled RAM for the block at `base`.
  explicit HostBlock(sim::Board& board, uint32_t base = kHostBlockBase)
      : board_(board), host_(base) {
    board_.AddRam(base, kHostBlockSize);
  }

  uint32_t host() const { return host_; }
  uint32_t topology() const { return host_ + HOST_CSR_TOPOLOGY; }

  // --- CsrTopology ---
  HostBlock& SetStackBus(uint32_t socket, uint32_t stack, uint8_t bus) {
    board_.Poke8(topology() + TOPOLOGY_STACK_BUS + TOPOLOGY_STACKS_PER_SOCKET * socket + stack,
                 bus);
    return *this;
  }
  HostBlock& SetStackBuses(uint32_t socket,
                           const std::array<uint8_t, TOPOLOGY_STACKS_PER_SOCKET>& buses) {
    for (uint32_t stack = 0; stack < buses.size(); ++stack) {
      SetStackBus(socket, stack, buses[stack]);
    }
    return *this;
  }
  HostBlock& SetCpuType(uint8_t cpu_type) {
    board_.Poke8(topology() + TOPOLOGY_CPU_TYPE, cpu_type);
    return *this;
  }
  HostBlock& SetSocketPresentMap(uint32_t map) {
    board_.Poke32(topology() + TOPOLOGY_SOCKET_PRESENT_MAP, map);
    return *this;
  }
  HostBlock& SetFpgaPresentMap(uint32_t map) {
    board_.Poke32(topology() + TOPOLOGY_FPGA_PRESENT_MAP, map);
    return *this;
  }
  HostBlock& SetInstanceGroupSize(uint8_t size) {
    board_.Poke8(topology() + TOPOLOGY_INSTANCE_GROUP_SIZE, size);
    return *this;
  }

  // --- segment bases ---
  HostBlock& SetSegmentBase(uint32_t segment, uint64_t base) {
    board_.Poke32(host_ + HOST_SEGMENT_BASE_HIGH + 4 * segment, static_cast<uint32_t>(base >> 32));
    board_.Poke32(host_ + HOST_SEGMENT_BASE_LOW + 4 * segment, static_cast<uint32_t>(base));
    return *this;
  }

  // --- translation cache ---
  HostBlock& SetCache(uint32_t key, uint32_t location, uint32_t base) {
    board_.Poke32(host_ + HOST_XLAT_CACHE_KEY, key);
    board_.Poke32(host_ + HOST_XLAT_CACHE_LOCATION, location);
    board_.Poke32(host_ + HOST_XLAT_CACHE_BASE, base);
    return *this;
  }
  HostBlock& SetCacheEnable(uint8_t enable) {
    board_.Poke8(host_ + HOST_XLAT_CACHE_ENABLE, enable);
    return *this;
  }
  uint32_t CacheKey() const { return board_.Peek32(host_ + HOST_XLAT_CACHE_KEY); }
  uint32_t CacheLocation() const { return board_.Peek32(host_ + HOST_XLAT_CACHE_LOCATION); }
  uint32_t CacheBase() const { return board_.Peek32(host_ + HOST_XLAT_CACHE_BASE); }

 private:
  sim::Board& board_;
  uint32_t host_;
};

}  // namespace test
