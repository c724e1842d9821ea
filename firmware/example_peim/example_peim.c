// SPDX-License-Identifier: Apache-2.0
/* An example PEIM that uses the register-access service, written from
 * earlyio/register_access.h alone. It runs once memory is installed (its dependency section
 * names the memory-discovered PPI), allocates and fills a host data block, and makes two reads
 * through RegisterAccessTable: the LPC bridge's IDs (00:1f.0, register 0) as a PCI Express
 * read, and the host bridge's IDs (00:00.0) as a CSR read. It writes each value beside the one
 * read through the configuration port 0xCF8 to the debug console, port 0x402.
 *
 * Built with -DEXAMPLE_FATAL_STOP, it ends with a CSR read of a socket the host block does not
 * mark present: linked with earlyio_regaccess_debug, that read stops and says why on port
 * 0x402 and COM1; linked with earlyio_regaccess, it stops silently.
 *
 * The machine here is QEMU's q35; the PCI Express base comes from its host bridge. */
#include <stdint.h>

#include "earlyio/register_access.h"

/* ---- What this PEIM needs of the PEI services (IA-32 or X64, every service EFIAPI) ----
 * The status and the page count are UINTN (uintptr_t): 32 bits on IA-32, 64 on X64, where
 * every table slot is an 8-byte pointer. */

typedef struct PeiServicesTable PeiServicesTable;
typedef const PeiServicesTable* const* PeiServicesPointer;

typedef uintptr_t(EARLYIO_API* AllocatePagesService)(PeiServicesPointer services,
                                                     uint32_t memory_type, uintptr_t pages,
                                                     uint64_t* memory);

/* The PEI services table: a 24-byte header, then InstallPpi, ReInstallPpi, LocatePpi,
 * NotifyPpi, GetBootMode, SetBootMode, GetHobList, CreateHob, FfsFindNextVolume,
 * FfsFindNextFile, FfsFindSectionData and InstallPeiMemory, then AllocatePages. */
struct PeiServicesTable {
  uint8_t Header[24];
  void (*Unused[12])(void);
  AllocatePagesService AllocatePages;
};

#define MEMORY_BOOT_SERVICES_DATA 4u
#define PAGE_SIZE 4096u

/* ---- Port I/O, for the configuration port and the debug console ---- */

static inline void OutByte(uint16_t port, uint8_t value) {
  __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
static inline void OutLong(uint16_t port, uint32_t value) {
  __asm__ volatile("outl %0, %1" : : "a"(value), "Nd"(port));
}
static inline uint32_t InLong(uint16_t port) {
  uint32_t value;
  __asm__ volatile("inl %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

/* A 32-bit configuration read through ports 0xCF8/0xCFC: bus, device, function, register. */
static uint32_t PortConfigRead32(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg) {
  OutLong(0xCF8, 0x80000000u | bus << 16 | device << 11 | function << 8 | reg);
  return InLong(0xCFC);
}

/* ---- The report on the debug console ---- */

#if defined(EXAMPLE_FATAL_STOP)
#define EXAMPLE_NAME "example peim (stop): "
#elif defined(__clang__) && defined(__x86_64__)
#define EXAMPLE_NAME "example peim (clang x64): "
#elif defined(__clang__)
#define EXAMPLE_NAME "example peim (clang): "
#elif defined(__ELF__) && defined(__x86_64__)
#define EXAMPLE_NAME "example peim (elf x64): "
#elif defined(__ELF__)
#define EXAMPLE_NAME "example peim (elf): "
#else
#define EXAMPLE_NAME "example peim (gcc): "
#endif

static void Say(const char* text) {
  for (; *text != '\0'; ++text) {
    OutByte(0x402, (uint8_t)*text);
  }
}

static void SayValue(const char* what, uint32_t value) {
  Say(EXAMPLE_NAME);
  Say(what);
  Say(" 0x");
  for (int shift = 28; shift >= 0; shift -= 4) {
    OutByte(0x402, (uint8_t) "0123456789abcdef"[(value >> shift) & 0xF]);
  }
  Say("\n");
}

/* ---- The host data block ---- */

/* q35's host bridge decodes PCI Express configuration space at PCIEXBAR (00:00.0, register
 * 0x60: enable bit 0, size code bits 2:1, base above). A real platform takes this base from
 * its own configuration instead. */
static uint32_t PcieBase(void) {
  static const uint32_t base_mask[4] = {0xF0000000u, 0xF8000000u, 0xFC000000u, 0};
  uint32_t pciexbar = PortConfigRead32(0, 0, 0, 0x60);
  return (pciexbar & 1) != 0 ? pciexbar & base_mask[(pciexbar >> 1) & 3] : 0;
}

/* The block is about 289 KiB: pages after memory, never a stack or temporary RAM. */
static EarlyIoHostBlock* AllocateHostBlock(PeiServicesPointer services) {
  uint32_t pages = (uint32_t)((sizeof(EarlyIoHostBlock) + PAGE_SIZE - 1) / PAGE_SIZE);
  uint64_t memory = 0;
  if ((*services)->AllocatePages(services, MEMORY_BOOT_SERVICES_DATA, pages, &memory) !=
          EARLYIO_SUCCESS ||
      memory == 0 || memory + (uint64_t)pages * PAGE_SIZE > 0x100000000ull) {
    return 0; /* Host is a 32-bit address: the block must lie below 4 GiB */
  }
  return (EarlyIoHostBlock*)(uintptr_t)memory;
}

/* Every field the service reads, for one socket, 0, with all six stacks on bus 0 and its
 * segment at the PCI Express base; CPU type 0; the translation cache enabled with a key no
 * record has. Pages come uninitialised, and the Reserved bytes are left as they are. */
static void FillHostBlock(EarlyIoHostBlock* block, uint32_t pcie_base) {
  for (uint32_t segment = 0; segment < 2; ++segment) {
    block->SegmentBaseLow[segment] = segment == 0 ? pcie_base : 0;
    block->SegmentBaseHigh[segment] = 0;
  }
  EarlyIoCsrTopology* topology = &block->Topology;
  for (uint32_t socket = 0; socket < 3; ++socket) {
    for (uint32_t stack = 0; stack < 6; ++stack) {
      topology->StackBus[socket][stack] = 0;
    }
  }
  topology->CPUType = 0;
  topology->SocketPresentMap = 1u << 0;
  topology->FpgaPresentMap = 0;
  topology->InstanceGroupSize = 1;
  block->XlatCacheKey = 0xFFFFFFFFu;
  block->XlatCacheLocation = 0xFFFFFFFFu;
  block->XlatCacheBase = 0;
  block->XlatCacheEnable = 1;
}

/* ---- Calls through RegisterAccessTable ---- */

/* A PCI Express record: its Offset (bus, device, function, register) and its Attribute (the
 * access width) from the header's encoders; Count is read by block transfers only. */
static uint32_t ReadPcie32(uint32_t host, uint8_t bus, uint32_t device, uint32_t function,
                           uint32_t reg) {
  EarlyIoPcieAddress record = {EarlyIoMakePcieOffset(bus, device, function, reg), 0, 0,
                               EarlyIoMakeAttribute(EARLYIO_WIDTH_UINT32), host};
  uint32_t value = 0;
  RegisterAccessTable.Read[EARLYIO_ADDR_PCIE](&record, &value);
  return value;
}

/* A CSR record: box type, functional block, size code (2: 32 bits) and register in CsrOffset;
 * instance and socket beside it. The translation sets the access width from the size code. */
static uint32_t ReadCsr32(uint32_t host, uint8_t box_type, uint8_t instance,
                          uint8_t functional_block, uint8_t socket, uint32_t reg) {
  EarlyIoCsrAddress record = {
      EarlyIoMakeCsrOffset(box_type, functional_block, 2, reg), instance, socket, 0, 0, host};
  uint32_t value = 0;
  RegisterAccessTable.Read[EARLYIO_ADDR_CSR](&record, &value);
  return value;
}

/* The entry point: the PEI foundation calls it with the EFIAPI convention. */
EarlyIoStatus EARLYIO_API ExamplePeimEntry(const void* file, PeiServicesPointer services);

EarlyIoStatus EARLYIO_API ExamplePeimEntry(const void* file, PeiServicesPointer services) {
  (void)file;
  uint32_t pcie_base = PcieBase();
  EarlyIoHostBlock* block = AllocateHostBlock(services);
  if (pcie_base == 0 || block == 0) {
    Say(EXAMPLE_NAME "no PCI Express base or no host block\n");
    return EARLYIO_SUCCESS;
  }
  FillHostBlock(block, pcie_base);
  uint32_t host = (uint32_t)(uintptr_t)block;

  /* The LPC bridge, 00:1f.0, through the host block's segment 0 base. */
  SayValue("lpc bridge ids through the service", ReadPcie32(host, 0, 31, 0, 0));
  SayValue("lpc bridge ids through port 0xcf8", PortConfigRead32(0, 31, 0, 0));

  /* The host bridge as a CSR: box IIO PCIe/DMI, instance 0, functional block 0, socket 0
   * (stack 0's bus 0, device 0, function 0). */
  SayValue("host bridge ids as a csr", ReadCsr32(host, EARLYIO_BOX_IIO_PCIE_DMI, 0, 0, 0, 0));
  SayValue("host bridge ids through port 0xcf8", PortConfigRead32(0, 0, 0, 0));

#ifdef EXAMPLE_FATAL_STOP
  /* Socket 1 is not in SocketPresentMap: the bus lookup stops with "Invalid Socket Id 1.". */
  Say(EXAMPLE_NAME "csr read of socket 1, which is absent\n");
  ReadCsr32(host, EARLYIO_BOX_IIO_PCIE_DMI, 0, 0, 1, 0);
#endif
  Say(EXAMPLE_NAME "done\n");
  return EARLYIO_SUCCESS;
}
