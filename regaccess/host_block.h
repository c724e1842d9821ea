// SPDX-License-Identifier: Apache-2.0
// Fields of the host data block that the register-access service reads and writes. The block
// belongs to other firmware; `host` is its 32-bit physical address.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "regaccess/public_names.h"
#include "platform/platform.h"

constexpr uint32_t HOST_SEGMENT_BASE_HIGH = 0x1B614;  // u32 per segment
constexpr uint32_t HOST_SEGMENT_BASE_LOW = 0x1B61C;   // u32 per segment
constexpr uint32_t HOST_SEGMENT_COUNT = 2;
constexpr uint32_t HOST_CSR_TOPOLOGY = 0x1B640;
constexpr uint32_t HOST_XLAT_CACHE_KEY = 0x4840C;
constexpr uint32_t HOST_XLAT_CACHE_LOCATION = 0x48410;
constexpr uint32_t HOST_XLAT_CACHE_BASE = 0x48414;
constexpr uint32_t HOST_XLAT_CACHE_ENABLE = 0x48418;  // u8

// CsrTopology fields, from the topology's own start.
constexpr uint32_t TOPOLOGY_STACK_BUS = 0x02;  // u8 [socket][6]
constexpr uint32_t TOPOLOGY_STACKS_PER_SOCKET = 6;
constexpr uint32_t TOPOLOGY_SOCKET_ROWS = 3;             // complete StackBus rows before CPUType
constexpr uint32_t TOPOLOGY_CPU_TYPE = 0x16;             // u8
constexpr uint32_t TOPOLOGY_SOCKET_PRESENT_MAP = 0x18;   // u32
constexpr uint32_t TOPOLOGY_FPGA_PRESENT_MAP = 0x1C;     // u32
constexpr uint32_t TOPOLOGY_INSTANCE_GROUP_SIZE = 0x26;  // u8

inline uint32_t HostSegmentBaseHigh(uint32_t host, uint32_t segment) {
  return MmioRead32(host + HOST_SEGMENT_BASE_HIGH + 4 * segment);
}
inline uint32_t HostSegmentBaseLow(uint32_t host, uint32_t segment) {
  return MmioRead32(host + HOST_SEGMENT_BASE_LOW + 4 * segment);
}

inline uint8_t TopologyStackBus(uint32_t topology, uint32_t socket, uint32_t stack) {
  return MmioRead8(topology + TOPOLOGY_STACK_BUS + TOPOLOGY_STACKS_PER_SOCKET * socket + stack);
}
inline uint8_t TopologyCpuType(uint32_t topology) {
  return MmioRead8(topology + TOPOLOGY_CPU_TYPE);
}
inline uint32_t TopologySocketPresentMap(uint32_t topology) {
  return MmioRead32(topology + TOPOLOGY_SOCKET_PRESENT_MAP);
}
inline uint32_t TopologyFpgaPresentMap(uint32_t topology) {
  return MmioRead32(topology + TOPOLOGY_FPGA_PRESENT_MAP);
}
inline uint8_t TopologyInstanceGroupSize(uint32_t topology) {
  return MmioRead8(topology + TOPOLOGY_INSTANCE_GROUP_SIZE);
}

// The public header's HostBlock and CsrTopology, which callers fill, place every field above
// where the module reads it, at the width it reads.
static_assert(offsetof(HostBlock, SegmentBaseHigh) == HOST_SEGMENT_BASE_HIGH);
static_assert(offsetof(HostBlock, SegmentBaseLow) == HOST_SEGMENT_BASE_LOW);
static_assert(sizeof(HostBlock::SegmentBaseHigh) == 4 * HOST_SEGMENT_COUNT);
static_assert(sizeof(HostBlock::SegmentBaseLow) == 4 * HOST_SEGMENT_COUNT);
static_assert(offsetof(HostBlock, Topology) == HOST_CSR_TOPOLOGY);
static_assert(offsetof(HostBlock, XlatCacheKey) == HOST_XLAT_CACHE_KEY);
static_assert(offsetof(HostBlock, XlatCacheLocation) == HOST_XLAT_CACHE_LOCATION);
static_assert(offsetof(HostBlock, XlatCacheBase) == HOST_XLAT_CACHE_BASE);
static_assert(offsetof(HostBlock, XlatCacheEnable) == HOST_XLAT_CACHE_ENABLE);
static_assert(sizeof(HostBlock::XlatCacheKey) == 4 && sizeof(HostBlock::XlatCacheLocation) == 4 &&
              sizeof(HostBlock::XlatCacheBase) == 4 && sizeof(HostBlock::XlatCacheEnable) == 1);
static_assert(sizeof(HostBlock) > HOST_XLAT_CACHE_ENABLE);
static_assert(offsetof(CsrTopology, StackBus) == TOPOLOGY_STACK_BUS);
static_assert(sizeof(CsrTopology::StackBus[0]) == TOPOLOGY_STACKS_PER_SOCKET);
static_assert(sizeof(CsrTopology::StackBus) == TOPOLOGY_STACKS_PER_SOCKET * TOPOLOGY_SOCKET_ROWS);
static_assert(offsetof(CsrTopology, CPUType) == TOPOLOGY_CPU_TYPE);
static_assert(offsetof(CsrTopology, SocketPresentMap) == TOPOLOGY_SOCKET_PRESENT_MAP);
static_assert(offsetof(CsrTopology, FpgaPresentMap) == TOPOLOGY_FPGA_PRESENT_MAP);
static_assert(offsetof(CsrTopology, InstanceGroupSize) == TOPOLOGY_INSTANCE_GROUP_SIZE);
static_assert(sizeof(CsrTopology::CPUType) == 1 && sizeof(CsrTopology::SocketPresentMap) == 4 &&
              sizeof(CsrTopology::FpgaPresentMap) == 4 &&
              sizeof(CsrTopology::InstanceGroupSize) == 1);
