// SPDX-License-Identifier: Apache-2.0
#include "pei_foundation.h"

#include "debugcon.h"
#include "machine.h"

// Reset by InstallPeiFoundation; each service and PPI function below increments its own fields,
// and PeiCallTotal sums five of them.
PeiCallCounts PeiCalls;
// GetPtr hands out this table's address for token 10, so the module can write it;
// InstallPeiFoundation sets only its signature and length.
PcdSegmentTable PcdSegments;

// LoadIdt assumes 256 stubs laid end to end from here, each EXCEPTION_STUB_BYTES long.
extern "C" const uint8_t ExceptionStubs[];

namespace {

constexpr uint32_t IDT_VECTORS = 256;
constexpr uint32_t EXCEPTION_STUB_BYTES = 16;
// The type and present bits of a 32-bit interrupt gate, OR-ed into the high word of each gate next
// to the handler's high half.
constexpr uint32_t INTERRUPT_GATE_32 = 0x8E00;
// The only tokens Get64 and GetPtr answer; any other token is counted as Unexpected.
constexpr uint32_t PCD_TOKEN_PCIE_BASE = 9;
constexpr uint32_t PCD_TOKEN_SEGMENT_TABLE = 10;

constexpr uint32_t STATUS_SUCCESS = 0;
constexpr uint32_t STATUS_UNSUPPORTED = 0x80000003;
constexpr uint32_t STATUS_NOT_FOUND = 0x8000000E;

// The PEI services pointer sits in the 4 bytes just below the table.
struct alignas(16) IdtWithServices {
  // Three words of padding put ServicesPointer at offset 12, exactly 4 bytes below Gates, which
  // the static_assert pins at offset 16.
  uint32_t Padding[3];
  uint32_t ServicesPointer;
  uint32_t Gates[IDT_VECTORS][2];
};
// If this failed, the read at IdtBase() - 4 in PeiServicesPointer would miss ServicesPointer.
static_assert(__builtin_offsetof(IdtWithServices, Gates) == 16);

// The PEI services table's function slots in their published order, after its 24-byte header.
enum ServicesSlot : uint32_t {
  // SERVICES_SLOTS sizes both Slots and SERVICES_SLOT_NAMES, so a slot added here needs its name
  // at the same index.
  INSTALL_PPI,
  REINSTALL_PPI,
  LOCATE_PPI,
  NOTIFY_PPI,
  GET_BOOT_MODE,
  SET_BOOT_MODE,
  GET_HOB_LIST,
  CREATE_HOB,
  FFS_FIND_NEXT_VOLUME,
  FFS_FIND_NEXT_FILE,
  FFS_FIND_SECTION_DATA,
  INSTALL_PEI_MEMORY,
  ALLOCATE_PAGES,
  ALLOCATE_POOL,
  COPY_MEM,
  SET_MEM,
  REPORT_STATUS_CODE,
  RESET_SYSTEM,
  CPU_IO,
  PCI_CFG,
  FFS_FIND_FILE_BY_NAME,
  FFS_GET_FILE_INFO,
  FFS_GET_VOLUME_INFO,
  REGISTER_FOR_SHADOW,
  FIND_SECTION_DATA3,
  FFS_GET_FILE_INFO2,
  RESET_SYSTEM2,
  FREE_PAGES,
  SERVICES_SLOTS
};
// Indexed by WrongServicesSlot's template argument, so the report names the slot actually called.
constexpr const char* SERVICES_SLOT_NAMES[SERVICES_SLOTS] = {"InstallPpi",
                                                             "ReInstallPpi",
                                                             "LocatePpi",
                                                             "NotifyPpi",
                                                             "GetBootMode",
                                                             "SetBootMode",
                                                             "GetHobList",
                                                             "CreateHob",
                                                             "FfsFindNextVolume",
                                                             "FfsFindNextFile",
                                                             "FfsFindSectionData",
                                                             "InstallPeiMemory",
                                                             "AllocatePages",
                                                             "AllocatePool",
                                                             "CopyMem",
                                                             "SetMem",
                                                             "ReportStatusCode",
                                                             "ResetSystem",
                                                             "CpuIo",
                                                             "PciCfg",
                                                             "FfsFindFileByName",
                                                             "FfsGetFileInfo",
                                                             "FfsGetVolumeInfo",
                                                             "RegisterForShadow",
                                                             "FindSectionData3",
                                                             "FfsGetFileInfo2",
                                                             "ResetSystem2",
                                                             "FreePages"};

struct PeiServicesTable {
  uint32_t Signature[2];
  uint32_t Revision;
  uint32_t HeaderSize;
  uint32_t Crc32;
  uint32_t Reserved;
  // The module reaches a service by its index here, so the enum order is the table layout.
  uint32_t Slots[SERVICES_SLOTS];
};

// The PCD PPI's function slots in their published order.
enum PcdSlot : uint32_t {
  SET_SKU,
  GET8,
  GET16,
  GET32,
  GET64,
  GET_PTR,
  GET_BOOL,
  GET_SIZE,
  GET8_EX,
  GET16_EX,
  GET32_EX,
  GET64_EX,
  GET_PTR_EX,
  GET_BOOL_EX,
  GET_SIZE_EX,
  SET8,
  SET16,
  SET32,
  SET64,
  SET_PTR,
  SET_BOOL,
  SET8_EX,
  SET16_EX,
  SET32_EX,
  SET64_EX,
  SET_PTR_EX,
  SET_BOOL_EX,
  CALLBACK_ON_SET,
  CANCEL_CALLBACK,
  GET_NEXT_TOKEN,
  GET_NEXT_TOKEN_SPACE,
  PCD_SLOTS
};
constexpr const char* PCD_SLOT_NAMES[PCD_SLOTS] = {"SetSku",
                                                   "Get8",
                                                   "Get16",
                                                   "Get32",
                                                   "Get64",
                                                   "GetPtr",
                                                   "GetBool",
                                                   "GetSize",
                                                   "Get8Ex",
                                                   "Get16Ex",
                                                   "Get32Ex",
                                                   "Get64Ex",
                                                   "GetPtrEx",
                                                   "GetBoolEx",
                                                   "GetSizeEx",
                                                   "Set8",
                                                   "Set16",
                                                   "Set32",
                                                   "Set64",
                                                   "SetPtr",
                                                   "SetBool",
                                                   "Set8Ex",
                                                   "Set16Ex",
                                                   "Set32Ex",
                                                   "Set64Ex",
                                                   "SetPtrEx",
                                                   "SetBoolEx",
                                                   "CallbackOnSet",
                                                   "CancelCallback",
                                                   "GetNextToken",
                                                   "GetNextTokenSpace"};

struct PcdPpi {
  // Function addresses only, as 32-bit words; the PPI has no header.
  uint32_t Slots[PCD_SLOTS];
};

// LoadIdt loads Gates as the IDT, which puts ServicesPointer in the word just below the IDT base.
IdtWithServices Idt;
uint32_t ServicesLocation;  // the location the services pointer designates
PeiServicesTable Services;
PcdPpi Pcd;
// Returned by Get64 for token 9; replaced on each InstallPeiFoundation call.
uint64_t PcieBase;

// 06E81C58-4AD7-44BC-8390-F10265F72480 in memory order.
constexpr uint8_t PCD_PPI_GUID[16] = {0x58, 0x1C, 0xE8, 0x06, 0xD7, 0x4A, 0xBC, 0x44,
                                      0x83, 0x90, 0xF1, 0x02, 0x65, 0xF7, 0x24, 0x80};

template <typename Function>
uint32_t Address(Function* function) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
}
template <typename Object>
uint32_t AddressOf(Object& object) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&object));
}

// The slots the module has no business calling. Each knows its own slot, so that the report
// names the one called; arguments are left to the caller to pop.
template <uint32_t Slot>
uint32_t WrongServicesSlot() {
  ++PeiCalls.ServicesWrongSlot;
  DebugPrint("wrong slot called: PEI services ");
  DebugPrint(SERVICES_SLOT_NAMES[Slot]);
  DebugPrint("\n");
  return STATUS_UNSUPPORTED;
}
template <uint32_t Slot>
uint32_t WrongPcdSlot() {
  ++PeiCalls.PcdWrongSlot;
  DebugPrint("wrong slot called: PCD PPI ");
  DebugPrint(PCD_SLOT_NAMES[Slot]);
  DebugPrint("\n");
  // PCD functions return a value rather than a status, so a wrong slot answers 0.
  return 0;
}
// Recurses from Count down, filling slot Count - 1 at each step with the instance for that index;
// with SERVICES_SLOTS at 28, slots 27 down to 0 each get their own function.
template <uint32_t Count>
void FillWrongServicesSlots(uint32_t* slots) {
  // if constexpr stops instantiation at 0; a plain if would instantiate Count - 1 as 0xFFFFFFFF
  // and recurse without end.
  if constexpr (Count != 0) {
    slots[Count - 1] = Address(WrongServicesSlot<Count - 1>);
    FillWrongServicesSlots<Count - 1>(slots);
  }
}
// The same fill for the 31 PCD slots.
template <uint32_t Count>
void FillWrongPcdSlots(uint32_t* slots) {
  if constexpr (Count != 0) {
    slots[Count - 1] = Address(WrongPcdSlot<Count - 1>);
    FillWrongPcdSlots<Count - 1>(slots);
  }
}

// Counts every call and flags one whose services pointer differs from the one handed out, or whose
// instance or descriptor is not 0 or null; a non-null descriptor is still never written.
uint32_t LocatePpi(uint32_t services_pointer, const uint8_t* guid, uint32_t instance,
                   void** descriptor, uint32_t* ppi) {
  ++PeiCalls.LocatePpi;
  if (services_pointer != Idt.ServicesPointer || instance != 0 || descriptor != nullptr) {
    ++PeiCalls.LocatePpiOddArguments;
  }
  // Any byte that differs ends the search with not found, before the instance is checked.
  for (uint32_t i = 0; i < sizeof(PCD_PPI_GUID); ++i) {
    if (guid[i] != PCD_PPI_GUID[i]) {
      return STATUS_NOT_FOUND;
    }
  }
  // Only one PCD PPI exists, so a matching GUID with any other instance is still not found.
  if (instance != 0) {
    return STATUS_NOT_FOUND;
  }
  ++PeiCalls.LocatePpiFound;
  *ppi = AddressOf(Pcd);
  return STATUS_SUCCESS;
}

uint64_t Get64(uint32_t token) {
  ++PeiCalls.Get64;
  if (token == PCD_TOKEN_PCIE_BASE) {
    return PcieBase;
  }
  // Any token other than 9 is counted and answered with 0.
  ++PeiCalls.Unexpected;
  return 0;
}

uint32_t GetPtr(uint32_t token) {
  ++PeiCalls.GetPtr;
  if (token == PCD_TOKEN_SEGMENT_TABLE) {
    return AddressOf(PcdSegments);
  }
  ++PeiCalls.Unexpected;
  return 0;
}

// Gate word 0 holds the handler's low half and the current CS selector, word 1 its high half and
// the gate type; for example, vector 14 points 224 bytes past ExceptionStubs.
void LoadIdt() {
  uint16_t code_segment;
  __asm__ __volatile__("movw %%cs, %0" : "=r"(code_segment));
  for (uint32_t vector = 0; vector < IDT_VECTORS; ++vector) {
    uint32_t handler = Address(ExceptionStubs) + vector * EXCEPTION_STUB_BYTES;
    Idt.Gates[vector][0] = (handler & 0xFFFF) | static_cast<uint32_t>(code_segment) << 16;
    Idt.Gates[vector][1] = (handler & 0xFFFF0000) | INTERRUPT_GATE_32;
  }
  struct __attribute__((packed)) {
    uint16_t Limit;
    uint32_t Base;
  } idtr = {sizeof(Idt.Gates) - 1, AddressOf(Idt.Gates)};
  __asm__ __volatile__("lidt %0" : : "m"(idtr) : "memory");
}

}  // namespace

void InstallPeiFoundation(uint64_t pcie_base) {
  // Counters restart at zero on each install, so each run counts only its own calls.
  PeiCalls = PeiCallCounts{};
  PcieBase = pcie_base;

  Services.Signature[0] = 0x20494550;  // "PEI SERV"
  Services.Signature[1] = 0x56524553;
  Services.HeaderSize = sizeof(Services);
  // Every slot is filled with its wrong-slot function first, then the allowed one is written over
  // it; the reverse order would lose LocatePpi.
  FillWrongServicesSlots<SERVICES_SLOTS>(Services.Slots);
  Services.Slots[LOCATE_PPI] = Address(LocatePpi);

  FillWrongPcdSlots<PCD_SLOTS>(Pcd.Slots);
  Pcd.Slots[GET64] = Address(Get64);
  Pcd.Slots[GET_PTR] = Address(GetPtr);

  // "MCFG", Length 0: the platform provides no table of its own. The rest starts as zero
  // (cleared with the harness's other uninitialised data).
  PcdSegments.Signature = 0x4746434D;
  PcdSegments.Length = 0;

  // Two steps of indirection: the word below the IDT holds the address of ServicesLocation, which
  // holds the address of Services.
  ServicesLocation = AddressOf(Services);
  Idt.ServicesPointer = AddressOf(ServicesLocation);
  // Loaded last, so the services pointer is already in place when the IDT base becomes visible.
  LoadIdt();
}

uint32_t PeiServicesPointer() {
  // Reads through the IDT register and raw memory rather than the Idt variable, so it shows
  // whatever IDT is loaded when called.
  return machine::Peek32(machine::IdtBase() - 4);
}

// LocatePpiFound, LocatePpiOddArguments and Unexpected are left out because they describe calls
// already counted here.
uint32_t PeiCallTotal() {
  return PeiCalls.LocatePpi + PeiCalls.Get64 + PeiCalls.GetPtr + PeiCalls.ServicesWrongSlot +
         PeiCalls.PcdWrongSlot;
}

// frame[0] is reported as the vector and the next three words only in hex; CR2 is printed for
// every vector but means something only after a page fault, and the emulator then exits with 1.
extern "C" void HarnessException(const uint32_t* frame) {
  ReportDecimal("exception", "vector", frame[0]);
  ReportHex("exception", "frame 1", frame[1]);
  ReportHex("exception", "frame 2", frame[2]);
  ReportHex("exception", "frame 3", frame[3]);
  ReportHex("exception", "fault address", machine::FaultAddress());
  ExitEmulator(1);
}
