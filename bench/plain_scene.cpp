// SPDX-License-Identifier: Apache-2.0
#include "plain_scene.h"

#include "regaccess/box_lookup.h"
#include "regaccess/host_block.h"

// PlainBackendStart must come first: it zeroes PlainPei, and the scene's PEI answers are written
// after it.
void PlainSceneStart(uint8_t cache_enable) {
  PlainBackendStart();
  uint32_t topology = SCENE_HOST + HOST_CSR_TOPOLOGY;
  for (uint32_t stack = 0; stack < TOPOLOGY_STACKS_PER_SOCKET; ++stack) {
    // Stack 0 gets bus 0x7D, stack 1 gets 0x7E, and so on.
    PlainPoke8(topology + TOPOLOGY_STACK_BUS + stack, static_cast<uint8_t>(0x7D + stack));
  }
  PlainPoke8(topology + TOPOLOGY_CPU_TYPE, 0);
  PlainPoke32(topology + TOPOLOGY_SOCKET_PRESENT_MAP, 1);
  PlainPoke32(topology + TOPOLOGY_FPGA_PRESENT_MAP, 0);
  PlainPoke8(topology + TOPOLOGY_INSTANCE_GROUP_SIZE, 4);
  PlainPoke32(SCENE_HOST + HOST_SEGMENT_BASE_HIGH, 0);
  PlainPoke32(SCENE_HOST + HOST_SEGMENT_BASE_LOW, SCENE_SEGMENT0_BASE);
  // The plain register space is never cleared between starts, so the cache fields are zeroed here;
  // otherwise a previous benchmark's cached entry would still be there.
  PlainPoke32(SCENE_HOST + HOST_XLAT_CACHE_KEY, 0);
  PlainPoke32(SCENE_HOST + HOST_XLAT_CACHE_LOCATION, 0);
  PlainPoke32(SCENE_HOST + HOST_XLAT_CACHE_BASE, 0);
  PlainSceneSetCacheEnable(cache_enable);

  // SegmentTable is left at the 0 the reset gave it.
  PlainPei.IdtBase = SCENE_IDT_BASE;
  PlainPei.PcdPpi = SCENE_IDT_BASE - 0x80;
  PlainPei.PcieBase = SCENE_SEGMENT0_BASE;
  // The word below the IDT holds the PEI services pointer, here 0x001FFFF8.
  PlainPoke32(SCENE_IDT_BASE - 4, SCENE_IDT_BASE - 8);
}

void PlainSceneSetCacheEnable(uint8_t cache_enable) {
  PlainPoke8(SCENE_HOST + HOST_XLAT_CACHE_ENABLE, cache_enable);
}

CsrAddress SceneCsrRecord() {
  CsrAddress record{};
  record.CsrOffset = MakeCsrOffset(BOX_CHA0, 0, WIDTH_UINT32, 0x40);
  record.BoxInstance = 3;
  record.SocketId = 0;
  record.Host = SCENE_HOST;
  return record;
}

PcieAddress ScenePcieRecord(uint32_t width, uint16_t count) {
  PcieAddress record{};
  record.Offset = SCENE_PCIE_OFFSET;
  record.Segment = 0;
  record.Count = count;
  // The width code goes into the Attribute word's width field.
  record.Attribute = width << ATTRIBUTE_WIDTH_SHIFT;
  record.Host = SCENE_HOST;
  return record;
}
