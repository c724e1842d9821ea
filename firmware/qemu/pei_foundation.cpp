#include "pei_foundation.h"

#include "debugcon.h"
#include "platform/platform.h"

PeiCallCounts PeiCalls;
PcdSegmentTable PcdSegments;

extern "C" const uint8_t ExceptionStubs[];

namespace {

constexpr uint32_t IDT_VECTORS = 256;
constexpr uint32_t EXCEPTION_STUB_BYTES = 16;
constexpr uint32_t INTERRUPT_GATE_32 = 0x8E00;
constexpr uint32_t PCD_TOKEN_PCIE_BASE = 9;
constexpr uint32_t PCD_TOKEN_SEGMENT_TABLE = 10;

// The PEI services pointer sits in the 4 bytes just below the table.
struct alignas(16) IdtWithServices {
  uint32_t Padding[3];
  uint32_t ServicesPointer;
  uint32_t Gates[IDT_VECTORS][2];
};
static_assert(__builtin_offsetof(IdtWithServices, Gates) == 16);

// 24-byte header, then InstallPpi, ReInstallPpi, LocatePpi, NotifyPpi.
struct PeiServicesTable {
  uint32_t Signature[2];
  uint32_t Revision;
  uint32_t HeaderSize;
  uint32_t Crc32;
  uint32_t Reserved;
  uint32_t Functions[4];
};

// SetSku, Get8, Get16, Get32, Get64, GetPtr, GetBool, GetSize.
struct PcdPpi {
  uint32_t Functions[8];
};

IdtWithServices Idt;
uint32_t ServicesLocation;  // the location the services pointer designates
PeiServicesTable Services;
PcdPpi Pcd;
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

EfiStatus UnexpectedCall() {
  ++PeiCalls.Unexpected;
  return EFI_UNSUPPORTED;
}

EfiStatus LocatePpi(uint32_t services_pointer, const EfiGuid* guid, uint32_t instance,
                    void** descriptor, uint32_t* ppi) {
  ++PeiCalls.LocatePpi;
  if (services_pointer != Idt.ServicesPointer || instance != 0 || descriptor != nullptr) {
    ++PeiCalls.LocatePpiOddArguments;
  }
  for (uint32_t i = 0; i < sizeof(PCD_PPI_GUID); ++i) {
    if (guid->Bytes[i] != PCD_PPI_GUID[i]) {
      return EFI_NOT_FOUND;
    }
  }
  if (instance != 0) {
    return EFI_NOT_FOUND;
  }
  ++PeiCalls.LocatePpiFound;
  *ppi = AddressOf(Pcd);
  return EFI_SUCCESS;
}

uint64_t Get64(uint32_t token) {
  ++PeiCalls.Get64;
  if (token == PCD_TOKEN_PCIE_BASE) {
    return PcieBase;
  }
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
  PeiCalls = PeiCallCounts{};
  PcieBase = pcie_base;

  Services.Signature[0] = 0x20494550;  // "PEI SERV"
  Services.Signature[1] = 0x56524553;
  Services.HeaderSize = sizeof(Services);
  Services.Functions[0] = Address(UnexpectedCall);
  Services.Functions[1] = Address(UnexpectedCall);
  Services.Functions[2] = Address(LocatePpi);
  Services.Functions[3] = Address(UnexpectedCall);
  static_assert(__builtin_offsetof(PeiServicesTable, Functions[2]) == PEI_SERVICES_LOCATE_PPI);

  for (uint32_t& function : Pcd.Functions) {
    function = Address(UnexpectedCall);
  }
  Pcd.Functions[PCD_PPI_GET64 / 4] = Address(Get64);
  Pcd.Functions[PCD_PPI_GET_PTR / 4] = Address(GetPtr);

  // "MCFG", Length 0: the platform provides no table of its own. The rest starts as zero
  // (cleared with the harness's other uninitialised data).
  PcdSegments.Signature = 0x4746434D;
  PcdSegments.Length = 0;

  ServicesLocation = AddressOf(Services);
  Idt.ServicesPointer = AddressOf(ServicesLocation);
  LoadIdt();
}

uint32_t PeiServicesPointer() {
  IdtrImage image;
  ReadIdtr(&image);
  uint32_t base = image.BaseLow | static_cast<uint32_t>(image.BaseHigh) << 16;
  return MmioRead32(base - 4);
}

uint32_t PeiCallTotal() {
  return PeiCalls.LocatePpi + PeiCalls.Get64 + PeiCalls.GetPtr + PeiCalls.Unexpected;
}

extern "C" void HarnessException(const uint32_t* frame) {
  ReportDecimal("exception", "vector", frame[0]);
  ReportHex("exception", "frame 1", frame[1]);
  ReportHex("exception", "frame 2", frame[2]);
  ReportHex("exception", "frame 3", frame[3]);
  ExitEmulator(1);
}
