// SPDX-License-Identifier: Apache-2.0
// CSR translation over its whole input domain: every box type (and some past the last), every
// instance, functional blocks 0-7, sockets 0-7 and both CPU types, on a few topologies. What is
// checked holds whatever the lookup tables say: a request either stops with messages whose
// arguments are the request's own fields, or lands inside its socket's 256 MB window on one of
// the socket's stack buses; it writes nothing but the record's width bits and the three cache
// words; and a cache hit answers as a miss does for every register offset and size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "regaccess/access_table.h"
#include "regaccess/box_lookup.h"
#include "support/box_stops.h"
#include "support/register_board.h"

namespace {

using namespace regtest;
namespace stops = test::stops;

constexpr uint32_t kKey = kHost + 0x4840C;
constexpr uint32_t kLocation = kHost + 0x48410;
constexpr uint32_t kBase = kHost + 0x48414;

struct Topology {
  const char* name;
  uint32_t socket_map;
  uint32_t fpga_map;
  uint8_t group_size;
  std::array<std::array<uint8_t, 6>, 3> buses;
  uint8_t sockets;  // sockets 0 to sockets - 1 are walked
};

// The default two-socket board; one with a CPU-only, an FPGA-only and a dual socket, the last
// bus and bus 0 among the stacks, and groups of 7 (box types 7 and 11 pass function 7); every
// socket marked present, rows or not, with groups of 1 (box type 8 passes device 31). Sockets
// 0-3 are walked on the first two (socket 3 has no StackBus row, nor any map bit); sockets 0-7
// on the last, where sockets 3-7 are in both maps without a row.
const Topology kTopologies[] = {
    {"default",
     0b11,
     0,
     3,
     {{{0x10, 0x11, 0x12, 0x13, 0x14, 0x15}, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25}}},
     4},
    {"odd maps and buses",
     0b101,
     0b110,
     7,
     {{{0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE},
       {0x40, 0x41, 0x42, 0x43, 0x44, 0x45},
       {0xF0, 0x0F, 0xAA, 0x55, 0xC3, 0x3C}}},
     4},
    {"all present, groups of 1",
     0xFF,
     0xFF,
     1,
     {{{0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
       {0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C},
       {0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12}}},
     8},
};

// Box types 0-20 and some that no rule knows.
std::vector<uint8_t> BoxTypes() {
  std::vector<uint8_t> boxes;
  for (uint32_t box = 0; box <= BOX_FPGA; ++box) {
    boxes.push_back(static_cast<uint8_t>(box));
  }
  for (uint8_t beyond : {21, 22, 0x80, 0xFF}) {
    boxes.push_back(beyond);
  }
  return boxes;
}

struct Request {
  uint8_t box, instance, fb, socket, cpu;
};

// The arguments each message carries, from the request's own fields (the lookups' rules).
bool StopFits(const sim::FatalRecord& stop, const Request& r) {
  using Args = std::vector<uint32_t>;
  const std::string& f = stop.format;
  if (f == stops::kSocket) {
    return stop.args == Args{r.socket};
  }
  if (f == stops::kBusBoxType || f == stops::kBoxType) {
    return r.box > BOX_FPGA && stop.args == Args{r.box};
  }
  if (f == stops::kDfxBlock) {
    return stop.args == Args{BOX_IIO_DFX, r.fb};
  }
  if (f == stops::kCpuType || f == stops::kBoxInstance) {
    return stop.args.empty();
  }
  if (f == stops::kGroupSize) {
    return stop.args == Args{0};
  }
  if (f == stops::kDevice) {
    return stop.args.size() == 3 && stop.args[0] > 31 && stop.args[1] == r.box &&
           stop.args[2] == r.instance;
  }
  if (f == stops::kRange) {
    return stop.args == Args{r.fb, r.cpu, 0, r.box, r.instance};
  }
  for (const char* instance_message :
       {stops::kBusPcie, stops::kBusNtb, stops::kBusVtd, stops::kCha, stops::kChabc, stops::kPcu,
        stops::kVcu, stops::kM2mem, stops::kKti, stops::kPcieDmi, stops::kPcie, stops::kCb,
        stops::kVtd, stops::kDfx, stops::kUbox, stops::kFpgaDevice, stops::kFpgaFunction}) {
    if (f == instance_message) {
      return stop.args == Args{r.instance};
    }
  }
  return false;  // a message no rule gives
}

class CsrDomain : public CsrBoardTest {
 protected:
  void Use(const Topology& t, uint8_t cpu) {
    host_.SetSocketPresentMap(t.socket_map).SetFpgaPresentMap(t.fpga_map);
    host_.SetInstanceGroupSize(t.group_size).SetCpuType(cpu).SetCacheEnable(0);
    for (uint32_t socket = 0; socket < 3; ++socket) {
      host_.SetStackBuses(socket, t.buses[socket]);
    }
  }
  // Sockets 0 and 1 have host-block bases; the others fall back to the PCD's base.
  static uint32_t SegmentBase(uint8_t socket) {
    return socket == 0 ? kSocket0Base : socket == 1 ? kSocket1Base : kPcieBaseLow;
  }
  uint32_t Translate(CsrAddress& record) {
    uint32_t address = 0;
    EXPECT_EQ(RegisterAccessTable.GetAddress[ADDR_CSR](0, 0, &record, &address), EFI_SUCCESS);
    return address;
  }
};

TEST_F(CsrDomain, EveryRequestStopsWithItsOwnFieldsOrLandsOnItsSocketsStackBus) {
  std::map<std::string, size_t> outcomes;
  for (const Topology& t : kTopologies) {
    for (uint8_t cpu : {0, 1}) {
      Use(t, cpu);
      for (uint8_t box : BoxTypes()) {
        for (uint32_t instance = 0; instance < 256; ++instance) {
          for (uint8_t fb = 0; fb < 8; ++fb) {
            for (uint8_t socket = 0; socket < t.sockets; ++socket) {
              Request r{box, static_cast<uint8_t>(instance), fb, socket, cpu};
              uint32_t size = (instance + fb) & 3;
              uint32_t reg = (instance * 37 + fb * 11 + box) & 0xFFF;
              const CsrAddress before = {
                  Csr(box, fb, size, reg), r.instance, socket, 0xA55A, 0xFFFFFFFF, kHost};
              CsrAddress record = before;
              board_.fatal_stops.clear();
              board_.trace.clear();
              uint32_t address = Translate(record);
              auto where = [&] {
                return testing::Message() << t.name << ", CPU type " << int(cpu) << ", box "
                                          << int(box) << " instance " << instance << " fb "
                                          << int(fb) << " socket " << int(socket);
              };

              // Nothing changes but the width bits and the three cache words.
              EXPECT_EQ(record.Attribute, 0xFFFFF0FFu | size << 8) << where();
              EXPECT_TRUE(record.CsrOffset == before.CsrOffset &&
                          record.BoxInstance == before.BoxInstance &&
                          record.SocketId == before.SocketId &&
                          record.Reserved == before.Reserved && record.Host == before.Host)
                  << where();
              const sim::Access refill[] = {
                  sim::Store(kKey, 32, before.CsrOffset & 0xFFFFF000),
                  sim::Store(kLocation, 32, 0xA55A0000u | socket << 8 | instance),
                  sim::Store(kBase, 32, address & 0xFFFFF000)};
              size_t stores = 0;
              for (const sim::Access& a : board_.trace) {
                if (a.op != sim::Op::Load) {
                  ASSERT_TRUE(stores < 3 && a == refill[stores]) << where() << ": store " << stores;
                  ++stores;
                }
              }
              ASSERT_EQ(stores, 3u) << where();

              if (!board_.fatal_stops.empty()) {
                for (const sim::FatalRecord& stop : board_.fatal_stops) {
                  ASSERT_EQ(stop.host, kHost) << where();
                  ASSERT_TRUE(StopFits(stop, r)) << where() << ": " << stop.Message();
                }
                ++outcomes["stopped"];
                continue;
              }
              // A box needs its socket in the map of its kind.
              uint32_t map = box == BOX_FPGA ? t.fpga_map : t.socket_map;
              ASSERT_TRUE(socket < 3 && (map >> socket & 1)) << where();
              uint32_t offset = address - SegmentBase(socket);
              ASSERT_LE(offset, 0x0FFFFFFFu) << where() << ": address 0x" << std::hex << address;
              EXPECT_EQ(offset & 0xFFF, reg) << where();
              uint32_t bus = offset >> 20;
              uint32_t device = offset >> 15 & 0x1F;
              uint32_t function = offset >> 12 & 7;
              // The lookups' own answers fit their fields: none is cut to fit.
              EXPECT_EQ(LookupBoxDevice(kHost, box, r.instance, fb, host_.topology()), device)
                  << where();
              EXPECT_EQ(LookupBoxFunction(kHost, box, r.instance, fb, host_.topology()), function)
                  << where();
              // The DFX box's functional blocks 2 and 4 take the instance as the stack; past the
              // last stack (instances 6-255) the bus lookup gives bus 0 without a message.
              bool refused = box == BOX_IIO_DFX && (fb == 2 || fb == 4) && instance > 5;
              if (refused) {
                EXPECT_EQ(bus, 0u) << where();
                ++outcomes["refused silently: bus 0"];
              } else {
                const std::array<uint8_t, 6>& row = t.buses[socket];
                EXPECT_NE(std::find(row.begin(), row.end(), bus), row.end())
                    << where() << ": bus 0x" << std::hex << bus;
                ++outcomes["translated"];
              }
            }
          }
        }
      }
    }
  }
  // Each kind of outcome was met, so none of the checks above went unused.
  EXPECT_GT(outcomes["translated"], 0u);
  EXPECT_GT(outcomes["stopped"], 0u);
  EXPECT_GT(outcomes["refused silently: bus 0"], 0u);
}

// After a miss on register 0 of a page, a hit on any register of that page and size gives what a
// miss on that register gives, and makes no store.
TEST_F(CsrDomain, CacheHitAnswersAsAMissForEveryRegisterAndSize) {
  Use(kTopologies[1], 0);
  // Requests that translate without a stop, one per box type that has one.
  std::vector<CsrAddress> requests;
  for (uint8_t box = 0; box <= BOX_FPGA; ++box) {
    for (uint8_t socket : {0, 1, 2}) {
      CsrAddress record = {Csr(box, 1, 0, 0), 1, socket, 0, 0, kHost};
      if (box == BOX_FPGA || box == BOX_CHABC || box == BOX_PCU || box == BOX_VCU ||
          box == BOX_UBOX || box == BOX_IIO_PCIE_DMI) {
        record.BoxInstance = 0;
      }
      board_.fatal_stops.clear();
      Translate(record);
      if (board_.fatal_stops.empty()) {
        requests.push_back(record);
        break;
      }
    }
  }
  ASSERT_GE(requests.size(), 15u);
  for (uint32_t size = 0; size < 4; ++size) {
    for (uint32_t reg = 0; reg <= 0xFFF; ++reg) {
      CsrAddress record = requests[(reg * 4 + size) % requests.size()];
      record.CsrOffset = (record.CsrOffset & 0xFFFF0000) | size << 13 | reg;
      host_.SetCacheEnable(0);
      CsrAddress miss = record;
      uint32_t expected = Translate(miss);
      CsrAddress first = record;
      first.CsrOffset &= ~0xFFFu;
      Translate(first);  // refills the cache with register 0 of the page
      host_.SetCacheEnable(1);
      board_.trace.clear();
      CsrAddress hit = record;
      ASSERT_EQ(Translate(hit), expected) << "box " << (record.CsrOffset >> 24) << " size " << size
                                          << " register 0x" << std::hex << reg;
      ASSERT_TRUE(std::none_of(board_.trace.begin(), board_.trace.end(),
                               [](const sim::Access& a) { return a.op == sim::Op::Store; }));
    }
  }
  EXPECT_TRUE(board_.fatal_stops.empty());
}

}  // namespace
