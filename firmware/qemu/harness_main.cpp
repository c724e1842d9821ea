// SPDX-License-Identifier: Apache-2.0
// The boot harness: sets the machine up as the PEI Foundation would, calls the module's entry
// point and its register-access table, and reports what the hardware shows on the debug
// console. It judges nothing itself; the CTest check reads the report.
#include <stdint.h>

#include "debugcon.h"
#include "memory_map.h"
#include "pei_foundation.h"
#include "machine.h"
#include "regaccess/access_table.h"
#include "regaccess/host_block.h"
#include "regaccess/records.h"
#include "startup/entry.h"

extern "C" const uint8_t __ImageBase[];
extern "C" uint32_t MeasuredCall(uint32_t function, const uint32_t* arguments, uint32_t count,
                                 uint32_t* depth);

namespace {

constexpr uint16_t CONFIG_ADDRESS_PORT = 0xCF8;
constexpr uint16_t CONFIG_DATA_PORT = 0xCFC;
constexpr uint16_t PIC_MASTER_DATA = 0x21;
constexpr uint16_t PIC_SLAVE_DATA = 0xA1;

// Configuration offsets, bus << 20 | device << 15 | function << 12 | register.
constexpr uint32_t HOST_BRIDGE = 0x00000;  // 0:0.0
constexpr uint32_t LPC_BRIDGE = 0xF8000;   // 0:31.0
constexpr uint32_t HOST_BRIDGE_PCIEXBAR = 0x60;
constexpr uint32_t LPC_IO_DECODE = 0x80;
constexpr uint32_t LPC_IO_ENABLE = 0x82;
constexpr uint32_t LPC_GEN_RANGE = 0x84;
constexpr uint32_t LPC_GEN_RANGES = 4;
constexpr uint32_t INTERRUPT_LINE = 0x3C;  // with the read-only interrupt pin above it
constexpr uint32_t HEADER_WORDS = 16;      // the first 64 bytes

// The host bridge's vendor and device id as a CSR: box type 13, functional block 0, size 2
// (32-bit), register 0; instance 0, socket 0.
constexpr uint32_t CSR_HOST_BRIDGE_ID = EarlyIoMakeCsrOffset(EARLYIO_BOX_IIO_PCIE_DMI, 0, 2, 0);

uint32_t Word(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
template <typename Function>
uint32_t FunctionWord(Function* function) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
}

// The harness's own configuration accesses through the ports.
void SelectConfig(uint32_t offset) {
  machine::Out32(CONFIG_ADDRESS_PORT, 0x80000000u | ((offset >> 4) & 0x00FFFF00) | (offset & 0xFC));
}
uint32_t PortRead32(uint32_t offset) {
  SelectConfig(offset);
  return machine::In32(CONFIG_DATA_PORT);
}
uint16_t PortRead16(uint32_t offset) {
  SelectConfig(offset);
  return machine::In16(static_cast<uint16_t>(CONFIG_DATA_PORT + (offset & 2)));
}
void PortWrite16(uint32_t offset, uint16_t value) {
  SelectConfig(offset);
  machine::Out16(static_cast<uint16_t>(CONFIG_DATA_PORT + (offset & 2)), value);
}
void PortWrite32(uint32_t offset, uint32_t value) {
  SelectConfig(offset);
  machine::Out32(CONFIG_DATA_PORT, value);
}

// Clears what lies in memory beyond each section's file data (uninitialised data), reading
// the image's own section table.
void ClearUninitialisedData() {
  uint32_t base = Word(__ImageBase);
  uint32_t pe = base + machine::Peek32(base + 0x3C);
  uint32_t sections = machine::Peek16(pe + 6);
  uint32_t table = pe + 24 + machine::Peek16(pe + 20);
  for (uint32_t i = 0; i < sections; ++i) {
    uint32_t section = table + 40 * i;
    uint32_t virtual_size = machine::Peek32(section + 8);
    uint32_t start = base + machine::Peek32(section + 12);
    for (uint32_t offset = machine::Peek32(section + 16); offset < virtual_size; ++offset) {
      machine::Poke8(start + offset, 0);
    }
  }
}

// Memory-mapped configuration base from the host bridge's PCIEXBAR; its length field picks
// how many address bits are the base.
uint64_t ReadPcieBase() {
  uint32_t low = PortRead32(HOST_BRIDGE | HOST_BRIDGE_PCIEXBAR);
  uint32_t high = PortRead32(HOST_BRIDGE | (HOST_BRIDGE_PCIEXBAR + 4));
  ReportHex("pciexbar", "", low);
  static const uint32_t base_mask[4] = {0xF0000000, 0xF8000000, 0xFC000000, 0xF0000000};
  uint32_t enabled = low & 1;
  return enabled == 0 ? 0 : (static_cast<uint64_t>(high) << 32) | (low & base_mask[(low >> 1) & 3]);
}

// Socket 0 present, its stack buses 0, segments 0 and 1 with base 0 (so translation asks the
// PCD for the base), CPU type 0, translation cache enabled and empty.
void SetUpHostBlock() {
  for (uint32_t offset = 0; offset < HARNESS_HOST_BLOCK_SIZE; offset += 4) {
    machine::Poke32(HARNESS_HOST_BLOCK + offset, 0);
  }
  uint32_t topology = HARNESS_HOST_BLOCK + HOST_CSR_TOPOLOGY;
  machine::Poke32(topology + TOPOLOGY_SOCKET_PRESENT_MAP, 1);
  machine::Poke8(topology + TOPOLOGY_INSTANCE_GROUP_SIZE, 1);
  machine::Poke32(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_KEY, 0xFFFFFFFF);
  machine::Poke32(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_LOCATION, 0xFFFFFFFF);
  machine::Poke32(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_BASE, 0xFFFFFFFF);
  machine::Poke8(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_ENABLE, 1);
}

void MaskLegacyInterrupts() {
  machine::Out8(PIC_MASTER_DATA, 0xFF);
  machine::Out8(PIC_SLAVE_DATA, 0xFF);
}

uint32_t DeepestStack;

// One call into the module, with port 0xCF8 holding the marker and the interrupt flag as
// asked; reports the status, the stack depth, port 0xCF8 and the flag before and after, and
// how many PEI service and PCD calls the module made.
uint32_t CallModule(const char* name, uint32_t function, const uint32_t* arguments, uint32_t count,
                    bool interrupts) {
  machine::Out32(CONFIG_ADDRESS_PORT, HARNESS_CF8_MARKER);
  if (interrupts) {
    machine::EnableInterrupts();
  } else {
    machine::DisableInterrupts();
  }
  uint32_t flag_before = (machine::Flags() & machine::FLAGS_INTERRUPT_ENABLE) != 0;
  uint32_t cf8_before = machine::In32(CONFIG_ADDRESS_PORT);
  uint32_t pei_before = PeiCallTotal();
  uint32_t depth = 0;
  uint32_t status = MeasuredCall(function, arguments, count, &depth);
  uint32_t flag_after = (machine::Flags() & machine::FLAGS_INTERRUPT_ENABLE) != 0;
  uint32_t cf8_after = machine::In32(CONFIG_ADDRESS_PORT);
  uint32_t pei_calls = PeiCallTotal() - pei_before;
  machine::DisableInterrupts();

  ReportHex(name, "status", status);
  ReportDecimal(name, "stack", depth);
  ReportHex(name, "cf8 before", cf8_before);
  ReportHex(name, "cf8 after", cf8_after);
  ReportDecimal(name, "if before", flag_before);
  ReportDecimal(name, "if after", flag_after);
  ReportDecimal(name, "pcd calls", pei_calls);
  if (depth > DeepestStack) {
    DeepestStack = depth;
  }
  return status;
}

uint32_t CallEntry(const char* name, bool interrupts) {
  const uint32_t arguments[2] = {0, PeiServicesPointer()};
  return CallModule(name, FunctionWord(EarlyIoInitEntry), arguments, 2, interrupts);
}

void ReportLpcRegisters(const char* when) {
  static const char* const range_names[LPC_GEN_RANGES] = {"lpc gen range 0", "lpc gen range 1",
                                                          "lpc gen range 2", "lpc gen range 3"};
  ReportHex("lpc io decode", when, PortRead16(LPC_BRIDGE | LPC_IO_DECODE), 4);
  ReportHex("lpc io enable", when, PortRead16(LPC_BRIDGE | LPC_IO_ENABLE), 4);
  for (uint32_t i = 0; i < LPC_GEN_RANGES; ++i) {
    ReportHex(range_names[i], when, PortRead32(LPC_BRIDGE | (LPC_GEN_RANGE + 4 * i)));
  }
}

EarlyIoPcieAddress LpcRecord(uint32_t reg, uint32_t width, uint16_t count = 0) {
  EarlyIoPcieAddress record = {};
  record.Offset = LPC_BRIDGE | reg;
  record.Segment = 0;
  record.Count = count;
  record.Attribute = width << EARLYIO_ATTRIBUTE_WIDTH_SHIFT;
  record.Host = 0;  // no host block: the base comes through the PCD
  return record;
}

// Reads the LPC bridge's decode registers through the table (memory-mapped configuration).
void ReadLpcThroughTable() {
  static const char* const names[2 + LPC_GEN_RANGES] = {
      "mmio lpc io decode",   "mmio lpc io enable",   "mmio lpc gen range 0",
      "mmio lpc gen range 1", "mmio lpc gen range 2", "mmio lpc gen range 3"};
  for (uint32_t i = 0; i < 2 + LPC_GEN_RANGES; ++i) {
    bool word = i < 2;
    EarlyIoPcieAddress record =
        LpcRecord(word ? LPC_IO_DECODE + 2 * i : LPC_GEN_RANGE + 4 * (i - 2),
                  word ? EARLYIO_WIDTH_UINT16 : EARLYIO_WIDTH_UINT32);
    uint32_t value = 0;
    const uint32_t arguments[2] = {Word(&record), Word(&value)};
    CallModule(names[i], FunctionWord(RegisterAccessTable.Read[EARLYIO_ADDR_PCIE]), arguments, 2,
               true);
    ReportHex(names[i], "", value, word ? 4 : 8);
  }
}

void GetLpcAddress() {
  EarlyIoPcieAddress record = LpcRecord(LPC_IO_DECODE, EARLYIO_WIDTH_UINT16);
  uint32_t address = 0;
  const uint32_t arguments[4] = {0, 0, Word(&record), Word(&address)};
  CallModule("get address", FunctionWord(RegisterAccessTable.GetAddress[EARLYIO_ADDR_PCIE]),
             arguments, 4, true);
  ReportHex("get address", "lpc io decode", address);
}

void ReadHostBridgeIdAsCsr(const char* name) {
  EarlyIoCsrAddress record = {};
  record.CsrOffset = CSR_HOST_BRIDGE_ID;
  record.BoxInstance = 0;
  record.SocketId = 0;
  record.Attribute = 0;
  record.Host = HARNESS_HOST_BLOCK;
  uint32_t value = 0;
  const uint32_t arguments[2] = {Word(&record), Word(&value)};
  CallModule(name, FunctionWord(RegisterAccessTable.Read[EARLYIO_ADDR_CSR]), arguments, 2, true);
  ReportHex(name, "value", value);
  ReportHex(name, "attribute", record.Attribute);
  ReportHex(name, "cache key", machine::Peek32(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_KEY));
  ReportHex(name, "cache location", machine::Peek32(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_LOCATION));
  ReportHex(name, "cache base", machine::Peek32(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_BASE));
}

// "<prefix> 0xNN" for a header offset.
void OffsetName(char* name, const char* prefix, uint32_t offset) {
  uint32_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    name[i] = prefix[i];
  }
  name[i++] = ' ';
  name[i++] = '0';
  name[i++] = 'x';
  name[i++] = "0123456789ABCDEF"[(offset >> 4) & 0xF];
  name[i++] = "0123456789ABCDEF"[offset & 0xF];
  name[i] = '\0';
}

void BlockReadLpcHeader() {
  uint32_t words[HEADER_WORDS];
  for (uint32_t& word : words) {
    word = 0xDEADBEEF;
  }
  EarlyIoPcieAddress record = LpcRecord(0, EARLYIO_WIDTH_UINT32, HEADER_WORDS);
  const uint32_t arguments[2] = {Word(&record), Word(words)};
  CallModule("block read", FunctionWord(RegisterAccessTable.Read[EARLYIO_ADDR_PCIE_BLOCK]),
             arguments, 2, true);
  char name[16];
  for (uint32_t i = 0; i < HEADER_WORDS; ++i) {
    OffsetName(name, "port", 4 * i);
    ReportHex("lpc header", name, PortRead32(LPC_BRIDGE | (4 * i)));
    OffsetName(name, "block", 4 * i);
    ReportHex("lpc header", name, words[i]);
  }
}

// A 16-bit modify of the interrupt line (software scratch, no effect on the hardware) and the
// read-only interrupt pin above it; the harness puts the line back afterwards.
void ModifyInterruptLine() {
  uint16_t before = PortRead16(LPC_BRIDGE | INTERRUPT_LINE);
  const uint8_t and_mask[2] = {0x0F, 0xFF};
  const uint8_t or_data[2] = {0xA0, 0x00};
  EarlyIoPcieAddress record = LpcRecord(INTERRUPT_LINE, EARLYIO_WIDTH_UINT16);
  const uint32_t arguments[3] = {Word(&record), Word(and_mask), Word(or_data)};
  CallModule("modify", FunctionWord(RegisterAccessTable.Modify[EARLYIO_ADDR_PCIE]), arguments, 3,
             true);
  uint32_t read_back = 0;
  const uint32_t read_arguments[2] = {Word(&record), Word(&read_back)};
  CallModule("modify read back", FunctionWord(RegisterAccessTable.Read[EARLYIO_ADDR_PCIE]),
             read_arguments, 2, true);
  ReportHex("modify", "before", before, 4);
  ReportHex("modify", "and mask", 0xFF0F, 4);
  ReportHex("modify", "or data", 0x00A0, 4);
  ReportHex("modify", "after", PortRead16(LPC_BRIDGE | INTERRUPT_LINE), 4);
  ReportHex("modify", "read back", read_back, 4);
  PortWrite16(LPC_BRIDGE | INTERRUPT_LINE, before);
}

// --- access widths ---------------------------------------------------------------------

// A single write through the table's EARLYIO_ADDR_PCIE slot.
void WriteThroughTable(const char* name, const EarlyIoPcieAddress& record, uint32_t value) {
  EarlyIoPcieAddress copy = record;
  const uint32_t arguments[2] = {Word(&copy), Word(&value)};
  CallModule(name, FunctionWord(RegisterAccessTable.Write[EARLYIO_ADDR_PCIE]), arguments, 2, true);
}

// 8- and 16-bit writes to LPC_IO_DECODE (0x80), whose neighbours up to LPC_IO_ENABLE (0x82) are
// writable bytes of the same double word, and a 32-bit write to a generic range register left
// disabled: every byte the write's width covers changes, and no other. The harness sets the
// bytes beside the write to non-zero values first, and puts the registers back afterwards.
void CheckConfigWriteWidths() {
  uint32_t decode_word = PortRead32(LPC_BRIDGE | LPC_IO_DECODE);
  uint32_t range3 = LPC_GEN_RANGE + 4 * (LPC_GEN_RANGES - 1);
  uint32_t range_word = PortRead32(LPC_BRIDGE | range3);
  uint32_t pattern = (decode_word & 0xFFFF0000) | 0x3CC3;
  struct Write {
    const char* name;
    uint32_t reg;
    uint32_t width;
    uint32_t value;
  };
  static const Write writes[3] = {
      {"width write8 lpc 0x80", LPC_IO_DECODE, EARLYIO_WIDTH_UINT8, 0x5A},
      {"width write16 lpc 0x80", LPC_IO_DECODE, EARLYIO_WIDTH_UINT16, 0xA55A},
      {"width write32 lpc range 3", range3, EARLYIO_WIDTH_UINT32,
       0x5AA5C33C},  // bit 0 clear: disabled
  };
  for (const Write& write : writes) {
    bool decode = write.reg == LPC_IO_DECODE;
    PortWrite32(LPC_BRIDGE | write.reg, decode ? pattern : 0x00000000);
    ReportHex(write.name, "before", PortRead32(LPC_BRIDGE | write.reg));
    ReportHex(write.name, "value", write.value);
    WriteThroughTable(write.name, LpcRecord(write.reg, write.width), write.value);
    ReportHex(write.name, "after", PortRead32(LPC_BRIDGE | write.reg));
  }
  PortWrite32(LPC_BRIDGE | LPC_IO_DECODE, decode_word);
  PortWrite32(LPC_BRIDGE | range3, range_word);
}

// The first 4 MiB in 4 KiB pages with the guard page left out, the rest in 4 MiB pages.
void SetUpPaging() {
  for (uint32_t i = 0; i < 1024; ++i) {
    uint32_t page = i << 12;
    machine::Poke32(HARNESS_PAGE_TABLE + 4 * i, page == HARNESS_GUARD_PAGE ? 0 : page | 0x3);
    machine::Poke32(HARNESS_PAGE_DIRECTORY + 4 * i,
                    i == 0 ? HARNESS_PAGE_TABLE | 0x3 : i << 22 | 0x83);  // 4 MiB page
  }
}

// Reads and writes of 8, 16 and 32 bits at the very top of the page below the guard page,
// reached as segment 1 of the host block: an access wider than asked faults there (the
// exception ends the boot), and one narrower leaves bytes behind in the buffer or the page.
void CheckMemoryWidthsAtAPageEnd() {
  machine::Poke32(HARNESS_HOST_BLOCK + HOST_SEGMENT_BASE_LOW + 4, HARNESS_WIDTH_PAGE);
  constexpr uint32_t kLow = 0x44332211;
  constexpr uint32_t kHigh = 0x88776655;
  constexpr uint32_t kTop = HARNESS_WIDTH_PAGE + 0xFF8;
  ReportHex("width page", "low word", kLow);
  ReportHex("width page", "high word", kHigh);
  SetUpPaging();
  machine::EnablePaging(HARNESS_PAGE_DIRECTORY);
  struct Access {
    const char* name;
    uint32_t reg;
    uint32_t width;
    uint32_t value;  // written; 0 for a read
  };
  static const Access accesses[6] = {
      {"width read8 page 0xFFF", 0xFFF, EARLYIO_WIDTH_UINT8, 0},
      {"width read16 page 0xFFE", 0xFFE, EARLYIO_WIDTH_UINT16, 0},
      {"width read32 page 0xFFC", 0xFFC, EARLYIO_WIDTH_UINT32, 0},
      {"width write8 page 0xFFF", 0xFFF, EARLYIO_WIDTH_UINT8, 0xA1},
      {"width write16 page 0xFFE", 0xFFE, EARLYIO_WIDTH_UINT16, 0xB2C3},
      {"width write32 page 0xFFC", 0xFFC, EARLYIO_WIDTH_UINT32, 0xD4E5F607},
  };
  for (const Access& access : accesses) {
    machine::Poke32(kTop, kLow);
    machine::Poke32(kTop + 4, kHigh);
    EarlyIoPcieAddress record = {};
    record.Offset = access.reg;
    record.Segment = 1;
    record.Attribute = access.width << EARLYIO_ATTRIBUTE_WIDTH_SHIFT;
    record.Host = HARNESS_HOST_BLOCK;
    if (access.value == 0) {
      uint32_t buffer = 0xEEEEEEEE;
      const uint32_t arguments[2] = {Word(&record), Word(&buffer)};
      CallModule(access.name, FunctionWord(RegisterAccessTable.Read[EARLYIO_ADDR_PCIE]), arguments,
                 2, true);
      ReportHex(access.name, "buffer", buffer);
    } else {
      ReportHex(access.name, "value", access.value);
      WriteThroughTable(access.name, record, access.value);
      ReportHex(access.name, "low word", machine::Peek32(kTop));
      ReportHex(access.name, "high word", machine::Peek32(kTop + 4));
    }
  }
  machine::DisablePaging();
  machine::Poke32(HARNESS_HOST_BLOCK + HOST_SEGMENT_BASE_LOW + 4, 0);
}

}  // namespace

extern "C" void HarnessMain(uint32_t multiboot_magic, uint32_t multiboot_info) {
  (void)multiboot_info;
  ClearUninitialisedData();
  DebugPrint("earlyio boot harness\n");
  ReportHex("multiboot magic", "", multiboot_magic);
  MaskLegacyInterrupts();

  uint64_t pcie_base = ReadPcieBase();
  ReportHex("pcie base", "", static_cast<uint32_t>(pcie_base));
  InstallPeiFoundation(pcie_base);
  SetUpHostBlock();
  ReportHex("pei services pointer", "", PeiServicesPointer());
  ReportHex("cf8 marker", "", HARNESS_CF8_MARKER);
  ReportHex("host block", "", HARNESS_HOST_BLOCK);

  ReportLpcRegisters("before");
  CallEntry("entry", true);
  ReportLpcRegisters("after");

  GetLpcAddress();
  ReadLpcThroughTable();
  ReportHex("pcd segment table", "length", PcdSegments.Length);
  ReportHex("pcd segment table", "entry 0 base low", PcdSegments.Entries[0].BaseLow);
  ReportHex("pcd segment table", "entry 0 base high", PcdSegments.Entries[0].BaseHigh);

  ReadHostBridgeIdAsCsr("csr read");
  ReadHostBridgeIdAsCsr("csr read again");
  BlockReadLpcHeader();
  ModifyInterruptLine();
  CheckConfigWriteWidths();
  CheckMemoryWidthsAtAPageEnd();

  // Once more with interrupts disabled: the entry must leave them disabled, and a second
  // run finds its windows already open.
  CallEntry("entry again", false);
  ReportLpcRegisters("after again");

  ReportDecimal("locate ppi", "calls", PeiCalls.LocatePpi);
  ReportDecimal("locate ppi", "found", PeiCalls.LocatePpiFound);
  ReportDecimal("locate ppi", "odd arguments", PeiCalls.LocatePpiOddArguments);
  ReportDecimal("pcd", "unexpected calls", PeiCalls.Unexpected);
  ReportDecimal("pei services", "wrong slot calls", PeiCalls.ServicesWrongSlot);
  ReportDecimal("pcd", "wrong slot calls", PeiCalls.PcdWrongSlot);
  ReportDecimal("deepest stack", "", DeepestStack);
  DebugPrint("end: ok\n");
  ExitEmulator(0);
}
