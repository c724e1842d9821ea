// SPDX-License-Identifier: Apache-2.0
// The stop images' harness: one CSR request that the module must refuse, made through
// RegisterAccessTable, so that the image's fatal stop shows what it does. The multiboot command
// line (QEMU's -append) picks the request:
//   (none)    box type 25 on a present socket 0: "Invalid BoxType 25."
//   socket0   box type 0 on socket 0, which no present map holds: "Invalid Socket Id 0."
//   function  box type 8, functional block 4, instance 29, in groups of 3: function 8, past the
//             last, and the stop with the most arguments, five: "Invalid Functional Block 4
//             accessed for CPUType 0 CPUIndex 0 Box Type 8 and Box Instance 29."
//   clear     box type 25, with a timer interrupt that watches the stop wait and then clears
//             its flag, as a debugger would (the release stop's test)
// A stop that does not return leaves the machine to the CTest check, which ends it.
#include <stdint.h>

#include "debugcon.h"
#include "machine.h"
#include "memory_map.h"
#include "platform/platform.h"
#include "regaccess/access_table.h"
#include "regaccess/host_block.h"
#include "regaccess/records.h"

extern "C" const uint8_t ExceptionStubs[];
extern "C" const uint8_t TimerStub[];

namespace {

constexpr uint16_t PIC_MASTER_COMMAND = 0x20;
constexpr uint16_t PIC_MASTER_DATA = 0x21;
constexpr uint16_t PIC_SLAVE_COMMAND = 0xA0;
constexpr uint16_t PIC_SLAVE_DATA = 0xA1;
constexpr uint8_t PIC_END_OF_INTERRUPT = 0x20;
constexpr uint8_t TIMER_VECTOR = 0x20;  // IRQ 0 once the master PIC starts at vector 0x20
constexpr uint16_t PIT_CHANNEL0 = 0x40;
constexpr uint16_t PIT_COMMAND = 0x43;
constexpr uint8_t PIT_CHANNEL0_RATE_GENERATOR = 0x34;  // channel 0, low then high byte, mode 2
constexpr uint16_t PIT_100_HZ = 11932;                 // 1193182 Hz / 100

constexpr uint32_t IDT_VECTORS = 256;
constexpr uint32_t EXCEPTION_STUB_BYTES = 16;
constexpr uint32_t INTERRUPT_GATE_32 = 0x8E00;

constexpr uint32_t INVALID_BOX_TYPE = 25;
// Box type 8 in groups of three instances: instance 29 is the third of group 9 (device 31, the
// last), whose function for block 4 is one past the last.
constexpr uint32_t GROUPED_BOX_TYPE = 8;
constexpr uint8_t GROUPED_BLOCK = 4;
constexpr uint8_t GROUPED_INSTANCE = 29;
constexpr uint8_t GROUP_SIZE = 3;
constexpr uint32_t MULTIBOOT_INFO_CMDLINE = 0x4;  // flags bit 2: cmdline at offset 16

// Ticks the stop is watched for before its flag is cleared, and the words of stack searched
// for its return address.
constexpr uint32_t WATCHED_TICKS = 50;
constexpr uint32_t STACK_WORDS_SEARCHED = 16;
constexpr uint8_t CALL_REL32 = 0xE8;

alignas(8) uint32_t Gates[IDT_VECTORS][2];

// The watch's state. The image carries no cleared data, so HarnessMain sets it.
struct Watch {
  uint32_t active;
  uint32_t ticks;  // ticks the current stop has been seen waiting
  uint32_t stops;  // stops whose flag was cleared
};
volatile Watch StopWatch;

uint32_t AddressOf(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// True when the command line holds `word` as a word of its own.
bool HasWord(const char* line, const char* word) {
  for (const char* at = line; *at != '\0'; ++at) {
    if (at != line && at[-1] != ' ') {
      continue;
    }
    const char* w = word;
    const char* c = at;
    while (*w != '\0' && *c == *w) {
      ++w;
      ++c;
    }
    if (*w == '\0' && (*c == '\0' || *c == ' ')) {
      return true;
    }
  }
  return false;
}

void LoadIdt() {
  uint16_t code_segment;
  __asm__ __volatile__("movw %%cs, %0" : "=r"(code_segment));
  for (uint32_t vector = 0; vector < IDT_VECTORS; ++vector) {
    uint32_t handler = vector == TIMER_VECTOR
                           ? AddressOf(TimerStub)
                           : AddressOf(ExceptionStubs) + vector * EXCEPTION_STUB_BYTES;
    Gates[vector][0] = (handler & 0xFFFF) | static_cast<uint32_t>(code_segment) << 16;
    Gates[vector][1] = (handler & 0xFFFF0000) | INTERRUPT_GATE_32;
  }
  struct __attribute__((packed)) {
    uint16_t Limit;
    uint32_t Base;
  } idtr = {sizeof(Gates) - 1, AddressOf(Gates)};
  __asm__ __volatile__("lidt %0" : : "m"(idtr) : "memory");
}

// The PIT's channel 0 at 100 Hz on IRQ 0, the only interrupt the PICs let through.
void StartTimer() {
  machine::Out8(PIC_MASTER_COMMAND, 0x11);  // ICW1: edge, cascade, ICW4 follows
  machine::Out8(PIC_SLAVE_COMMAND, 0x11);
  machine::Out8(PIC_MASTER_DATA, TIMER_VECTOR);  // ICW2: vectors 0x20-0x27
  machine::Out8(PIC_SLAVE_DATA, TIMER_VECTOR + 8);
  machine::Out8(PIC_MASTER_DATA, 0x04);  // ICW3: the slave on IRQ 2
  machine::Out8(PIC_SLAVE_DATA, 0x02);
  machine::Out8(PIC_MASTER_DATA, 0x01);  // ICW4: 8086 mode
  machine::Out8(PIC_SLAVE_DATA, 0x01);
  machine::Out8(PIC_MASTER_DATA, 0xFE);
  machine::Out8(PIC_SLAVE_DATA, 0xFF);
  machine::Out8(PIT_COMMAND, PIT_CHANNEL0_RATE_GENERATOR);
  machine::Out8(PIT_CHANNEL0, PIT_100_HZ & 0xFF);
  machine::Out8(PIT_CHANNEL0, PIT_100_HZ >> 8);
}

// The stack word that holds the stop's return address: the first one, from the interrupted
// stack pointer up, that follows a direct call to FatalStop. 0 when there is none.
uint32_t ReturnSlot(uint32_t stack) {
  uint32_t stop = AddressOf(reinterpret_cast<const void*>(&FatalStop));
  for (uint32_t i = 0; i < STACK_WORDS_SEARCHED; ++i) {
    uint32_t slot = stack + 4 * i;
    uint32_t back = machine::Peek32(slot);
    if (back < HARNESS_IMAGE_BASE + 5 || back >= HARNESS_STACK_TOP) {
      continue;
    }
    if (machine::Peek8(back - 5) == CALL_REL32 && back + machine::Peek32(back - 4) == stop) {
      return slot;
    }
  }
  return 0;
}

}  // namespace

// Each tick while the request runs: a stop seen waiting for WATCHED_TICKS ticks in a row has
// its flag cleared, and the watch goes on for the stops that follow (each lookup that refuses
// the request stops once it is let go). `saved` holds the interrupted registers as pushal left
// them, then EIP, CS and EFLAGS.
extern "C" void HarnessTimerTick(const uint32_t* saved) {
  machine::Out8(PIC_MASTER_COMMAND, PIC_END_OF_INTERRUPT);
  if (StopWatch.active == 0) {
    return;
  }
  uint32_t eip = saved[8];
  uint32_t stack = AddressOf(saved + 11);
  uint32_t slot = ReturnSlot(stack);
  if (slot == 0) {
    StopWatch.ticks = 0;
    return;
  }
  StopWatch.ticks = StopWatch.ticks + 1;
  if (StopWatch.ticks < WATCHED_TICKS) {
    return;
  }
  // The flag is the stop's one local byte: what lies between the interrupted stack pointer and
  // the return address, set to 1.
  uint32_t cleared = 0;
  for (uint32_t at = stack; at < slot; ++at) {
    if (machine::Peek8(at) == 1) {
      machine::Poke8(at, 0);
      ++cleared;
    }
  }
  ReportHex("stop watch", "waiting at", eip);
  ReportDecimal("stop watch", "flag bytes cleared", cleared);
  StopWatch.ticks = 0;
  StopWatch.stops = StopWatch.stops + 1;
  if (cleared == 0) {
    StopWatch.active = 0;  // no flag: nothing more to watch
  }
}

extern "C" void HarnessMain(uint32_t multiboot_magic, uint32_t multiboot_info) {
  (void)multiboot_magic;
  StopWatch.active = 0;
  StopWatch.ticks = 0;
  StopWatch.stops = 0;
  machine::Out8(PIC_MASTER_DATA, 0xFF);
  machine::Out8(PIC_SLAVE_DATA, 0xFF);

  const char* line = "";
  if ((machine::Peek32(multiboot_info) & MULTIBOOT_INFO_CMDLINE) != 0) {
    line =
        reinterpret_cast<const char*>(static_cast<uintptr_t>(machine::Peek32(multiboot_info + 16)));
  }
  bool socket0 = HasWord(line, "socket0");
  bool clear = HasWord(line, "clear");
  bool function = HasWord(line, "function");

  // Socket 0 present, so that the bus lookup passes the socket test and stops on the box type;
  // for socket0, no socket present, and box type 0, which the lookup takes.
  uint32_t topology = HARNESS_HOST_BLOCK + HOST_CSR_TOPOLOGY;
  machine::Poke32(topology + TOPOLOGY_SOCKET_PRESENT_MAP, socket0 ? 0 : 1);
  machine::Poke32(topology + TOPOLOGY_FPGA_PRESENT_MAP, 0);
  machine::Poke8(topology + TOPOLOGY_CPU_TYPE, 0);
  machine::Poke8(topology + TOPOLOGY_INSTANCE_GROUP_SIZE, GROUP_SIZE);
  machine::Poke8(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_ENABLE, 0);
  // Segment 0's base in the host block, so that a translation let go after its stops needs no
  // PCD (this harness installs no PEI services).
  machine::Poke32(HARNESS_HOST_BLOCK + HOST_SEGMENT_BASE_LOW, 0xB0000000);
  uint32_t box_type = socket0 ? 0 : function ? GROUPED_BOX_TYPE : INVALID_BOX_TYPE;

  if (clear) {
    LoadIdt();
    StartTimer();
    StopWatch.active = 1;
    machine::EnableInterrupts();
  }
  ReportDecimal("debug stop", "box type", box_type);
  EarlyIoCsrAddress record = {
      EarlyIoMakeCsrOffset(static_cast<uint8_t>(box_type),
                           static_cast<uint8_t>(function ? GROUPED_BLOCK : 0), 2, 0),
      static_cast<uint8_t>(function ? GROUPED_INSTANCE : 0),
      0,
      0,
      0,
      HARNESS_HOST_BLOCK};
  uint32_t address = 0;
  RegisterAccessTable.GetAddress[EARLYIO_ADDR_CSR](0, 0, &record, &address);
  machine::DisableInterrupts();
  // Only a debugger that clears the stop's flag gets here.
  if (clear) {
    ReportDecimal("debug stop", "stops let go", StopWatch.stops);
  }
  ReportHex("debug stop", "returned address", address);
  ExitEmulator(1);
}

// An exception: reported, and the machine ended.
extern "C" void HarnessException(const uint32_t* frame) {
  ReportDecimal("exception", "vector", frame[0]);
  ExitEmulator(2);
}
