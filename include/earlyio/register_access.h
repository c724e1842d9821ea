// SPDX-License-Identifier: Apache-2.0
/* The register-access service for its callers: address records, access width codes, box
 * types, statuses, the host data block, the operation table RegisterAccessTable, what each
 * operation needs first and when it stops. C11 and C++ alike; it needs only the compiler's
 * freestanding <stdint.h> and <stddef.h>. Every structure is little-endian with the fixed
 * layout checked below. */
#ifndef EARLYIO_REGISTER_ACCESS_H
#define EARLYIO_REGISTER_ACCESS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define EARLYIO_STATIC_ASSERT(condition) static_assert(condition, #condition)
#define EARLYIO_BASE_UINT32 : uint32_t
#define EARLYIO_BASE_UINT8 : uint8_t
#else
#define EARLYIO_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#define EARLYIO_BASE_UINT32
#define EARLYIO_BASE_UINT8
#endif

/* The version of this header and of the libraries built with it. EARLYIO_VERSION grows with
 * each release: major << 16 | minor << 8 | patch. */
#define EARLYIO_VERSION_MAJOR 0
#define EARLYIO_VERSION_MINOR 1
#define EARLYIO_VERSION_PATCH 0
#define EARLYIO_VERSION \
  (EARLYIO_VERSION_MAJOR << 16 | EARLYIO_VERSION_MINOR << 8 | EARLYIO_VERSION_PATCH)

/* A 32-bit UEFI status, the values of EFI_STATUS on IA-32 under names of this header's own, so
 * that a caller's EFI definitions and these never meet. */
typedef uint32_t EarlyIoStatus;
#define EARLYIO_SUCCESS ((EarlyIoStatus)0)
#define EARLYIO_INVALID_PARAMETER ((EarlyIoStatus)0x80000002u)
#define EARLYIO_UNSUPPORTED ((EarlyIoStatus)0x80000003u)
#define EARLYIO_OUT_OF_RESOURCES ((EarlyIoStatus)0x80000009u)
#define EARLYIO_NOT_FOUND ((EarlyIoStatus)0x8000000Eu)

/* Names a register in the PCI Express memory-mapped configuration space of one segment. */
typedef struct EarlyIoPcieAddress {
  uint32_t Offset;    /* bits 27:0 bus << 20 | device << 15 | function << 12 | register */
  uint16_t Segment;   /* selects the segment's configuration base */
  uint16_t Count;     /* elements of a block transfer; every other call ignores it */
  uint32_t Attribute; /* bits 11:8 access width code */
  uint32_t Host;      /* host block address, or 0: the base comes from the PCD */
} EarlyIoPcieAddress;
EARLYIO_STATIC_ASSERT(sizeof(EarlyIoPcieAddress) == 16);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoPcieAddress, Offset) == 0x0);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoPcieAddress, Segment) == 0x4);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoPcieAddress, Count) == 0x6);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoPcieAddress, Attribute) == 0x8);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoPcieAddress, Host) == 0xC);

/* Names a CPU control/status register by box, instance, functional block and socket. */
typedef struct EarlyIoCsrAddress {
  uint32_t CsrOffset; /* box type 31:24, functional block 23:16, size 14:13, register 11:0 */
  uint8_t BoxInstance;
  uint8_t SocketId;
  uint16_t Reserved;
  uint32_t Attribute; /* bits 11:8 access width code, rewritten from the size by translation */
  uint32_t Host;      /* host block address; a CSR record must carry one */
} EarlyIoCsrAddress;
EARLYIO_STATIC_ASSERT(sizeof(EarlyIoCsrAddress) == 16);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrAddress, CsrOffset) == 0x0);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrAddress, BoxInstance) == 0x4);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrAddress, SocketId) == 0x5);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrAddress, Reserved) == 0x6);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrAddress, Attribute) == 0x8);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrAddress, Host) == 0xC);

/* ---- The host data block ----
 *
 * An EarlyIoCsrAddress, and an EarlyIoPcieAddress whose Host is not 0, names an EarlyIoHostBlock by
 * its 32-bit physical address. The block belongs to the platform: the platform's own code allocates
 * it (the service allocates nothing), fills the fields below before the first call that names it,
 * and keeps it for as long as records name it. The service reads the fields below, writes only
 * the three translation cache words (on every CSR translation that misses the cache, whether
 * or not the cache is enabled), and touches no other byte of the block. The Reserved bytes are
 * the platform's own; the service never reads them.
 *
 * The block is large: its last field is at 0x48418, so it takes sizeof(EarlyIoHostBlock) = 0x4841C
 * bytes (about 289 KiB), which is no object for a stack or for most temporary RAM before
 * memory. A PEIM allocates it once memory is installed (AllocatePages, 73 pages of 4 KiB) or
 * uses a block that other firmware already placed in memory. It must lie below 4 GiB (Host is
 * 32 bits) and be 4-byte aligned, so that each 32-bit field is one aligned access.
 *
 * What a call reads, and so what must be filled before it:
 * - A CSR call (EARLYIO_ADDR_CSR): Topology.SocketPresentMap (or FpgaPresentMap for
 * EARLYIO_BOX_FPGA) with the socket's bit set, Topology.StackBus of the socket, Topology.CPUType
 * (0: the only CPU type with boxes), Topology.InstanceGroupSize (not 0; box types 7, 8 and 11
 * divide by it), SegmentBaseLow/High of segment SocketId, and the translation cache.
 * - A PCI Express call whose record has Host: SegmentBaseLow/High of the record's Segment.
 * Segments 0 and 1 have base words here; any other segment, or a base of 0 in both halves,
 * takes the low half of PCD token 9 instead (see "What each call needs first" below).
 * Only sockets 0 to 2 have complete StackBus rows: the row of socket s is read at
 * Topology + 0x02 + 6 * s whatever s is.
 *
 * The translation cache remembers the 4 KB page of the last CSR translation. With
 * XlatCacheEnable non-zero, a CSR record whose CsrOffset & 0xFFFFF000 equals XlatCacheKey and
 * whose second word (BoxInstance | SocketId << 8 | Reserved << 16) equals XlatCacheLocation
 * gets XlatCacheBase | register offset without any lookup. Before enabling it, set
 * XlatCacheKey to 0xFFFFFFFF (box type 255: no record that translates has it), or a record
 * matching the block's initial words gets their base, 0. Change a field the translation reads
 * (a segment base, a stack bus) only with the cache disabled or invalidated the same way. */

/* The platform topology for CSR translation, at EarlyIoHostBlock offset 0x1B640. */
typedef struct EarlyIoCsrTopology {
  uint8_t Reserved00[2];
  uint8_t StackBus[3][6]; /* 0x02: bus of stacks 0 to 5 of sockets 0 to 2 */
  uint8_t Reserved14[2];
  uint8_t CPUType; /* 0x16: selects the box rules; 0 is the only CPU type with boxes */
  uint8_t Reserved17;
  uint32_t SocketPresentMap; /* 0x18: bit s, socket s carries a CPU (every box type but 20) */
  uint32_t FpgaPresentMap;   /* 0x1C: bit s, socket s carries an FPGA (EARLYIO_BOX_FPGA) */
  uint8_t Reserved20[6];
  uint8_t InstanceGroupSize; /* 0x26: divisor of the instance for box types 7, 8 and 11 */
  uint8_t Reserved27;
} EarlyIoCsrTopology;
EARLYIO_STATIC_ASSERT(sizeof(EarlyIoCsrTopology) == 0x28);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrTopology, StackBus) == 0x02);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrTopology, CPUType) == 0x16);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrTopology, SocketPresentMap) == 0x18);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrTopology, FpgaPresentMap) == 0x1C);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrTopology, InstanceGroupSize) == 0x26);

/* The fields of the host data block that the service reads and writes. */
typedef struct EarlyIoHostBlock {
  uint8_t Reserved0[0x1B614];
  uint32_t SegmentBaseHigh[2]; /* 0x1B614: high half of the configuration base of segment 0, 1 */
  uint32_t SegmentBaseLow[2];  /* 0x1B61C: low half; the address the service uses */
  uint8_t Reserved1B624[0x1B640 - 0x1B624];
  EarlyIoCsrTopology Topology; /* 0x1B640 */
  uint8_t Reserved1B668[0x4840C - 0x1B668];
  uint32_t XlatCacheKey;      /* 0x4840C: CsrOffset & 0xFFFFF000 of the last translation */
  uint32_t XlatCacheLocation; /* 0x48410: its record's second word */
  uint32_t XlatCacheBase;     /* 0x48414: its flat address & 0xFFFFF000 */
  uint8_t XlatCacheEnable;    /* 0x48418: non-zero, translations may answer from the cache */
  uint8_t Reserved48419[3];
} EarlyIoHostBlock;
EARLYIO_STATIC_ASSERT(sizeof(EarlyIoHostBlock) == 0x4841C);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoHostBlock, SegmentBaseHigh) == 0x1B614);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoHostBlock, SegmentBaseLow) == 0x1B61C);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoHostBlock, Topology) == 0x1B640);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoHostBlock, XlatCacheKey) == 0x4840C);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoHostBlock, XlatCacheLocation) == 0x48410);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoHostBlock, XlatCacheBase) == 0x48414);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoHostBlock, XlatCacheEnable) == 0x48418);

/* Fields of a PCI Express Offset, of CsrOffset and of Attribute. */
enum EarlyIoRecordField EARLYIO_BASE_UINT32 {
  EARLYIO_PCIE_REGISTER_MASK = 0xFFF,
  EARLYIO_PCIE_FUNCTION_SHIFT = 12,
  EARLYIO_PCIE_FUNCTION_MASK = 0x7,
  EARLYIO_PCIE_DEVICE_SHIFT = 15,
  EARLYIO_PCIE_DEVICE_MASK = 0x1F,
  EARLYIO_PCIE_BUS_SHIFT = 20,
  EARLYIO_CSR_REGISTER_OFFSET_MASK = 0xFFF,
  EARLYIO_CSR_SIZE_SHIFT = 13, /* 0 8-bit, 1 16-bit, 2 32-bit, 3 64-bit */
  EARLYIO_CSR_SIZE_MASK = 0x3,
  EARLYIO_CSR_FUNCTIONAL_BLOCK_SHIFT = 16,
  EARLYIO_CSR_BOX_TYPE_SHIFT = 24,
  EARLYIO_ATTRIBUTE_WIDTH_SHIFT = 8,
  EARLYIO_ATTRIBUTE_WIDTH_MASK = 0xF,
};

/* --- Building the records' words ---------------------------------------------------------
 * The layouts of a PCI Express Offset, of an Attribute, of CsrOffset (the fields above) and of
 * a CSR record's second word (BoxInstance, SocketId, Reserved read as one little-endian u32, as
 * the translation cache compares it), written once for every caller. The byte-sized fields take
 * uint8_t (and Reserved uint16_t), so a constant out of range draws the compiler's conversion
 * warning. Any other field out of range (device, function, register offset, size code, width
 * code) is a compile error where C++ builds the word in a constant expression; at run time,
 * and in C, its extra bits are dropped: no field ever spills into its neighbours. */
enum EarlyIoCsrLocationField EARLYIO_BASE_UINT32 {
  EARLYIO_CSR_LOCATION_INSTANCE_SHIFT = 0,
  EARLYIO_CSR_LOCATION_SOCKET_SHIFT = 8,
  EARLYIO_CSR_LOCATION_RESERVED_SHIFT = 16,
};
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrAddress, SocketId) ==
                      offsetof(EarlyIoCsrAddress, BoxInstance) +
                          EARLYIO_CSR_LOCATION_SOCKET_SHIFT / 8);
EARLYIO_STATIC_ASSERT(offsetof(EarlyIoCsrAddress, Reserved) ==
                      offsetof(EarlyIoCsrAddress, BoxInstance) +
                          EARLYIO_CSR_LOCATION_RESERVED_SHIFT / 8);

#ifdef __cplusplus
/* Not constexpr: reached only for a field out of range, which a constant expression refuses. */
inline uint32_t EarlyIoFieldOutOfRange(uint32_t value, uint32_t mask) {
  return value & mask;
}
#define EARLYIO_RECORD_INLINE constexpr inline
#define EARLYIO_FIELD(value, mask) \
  ((value) <= (mask) ? (value) : EarlyIoFieldOutOfRange((value), (mask)))
#else
#define EARLYIO_RECORD_INLINE static inline
#define EARLYIO_FIELD(value, mask) ((value) & (mask))
#endif

/* A PCI Express Offset: bus 27:20, device 19:15, function 14:12, register offset 11:0;
 * bits 31:28 are 0. */
EARLYIO_RECORD_INLINE uint32_t EarlyIoMakePcieOffset(uint8_t bus, uint32_t device,
                                                     uint32_t function, uint32_t register_offset) {
  return (uint32_t)bus << EARLYIO_PCIE_BUS_SHIFT |
         EARLYIO_FIELD(device, (uint32_t)EARLYIO_PCIE_DEVICE_MASK) << EARLYIO_PCIE_DEVICE_SHIFT |
         EARLYIO_FIELD(function, (uint32_t)EARLYIO_PCIE_FUNCTION_MASK)
             << EARLYIO_PCIE_FUNCTION_SHIFT |
         EARLYIO_FIELD(register_offset, (uint32_t)EARLYIO_PCIE_REGISTER_MASK);
}

/* An Attribute: the access width code (0 to 15) in bits 11:8, every other bit 0. */
EARLYIO_RECORD_INLINE uint32_t EarlyIoMakeAttribute(uint32_t width_code) {
  return EARLYIO_FIELD(width_code, (uint32_t)EARLYIO_ATTRIBUTE_WIDTH_MASK)
         << EARLYIO_ATTRIBUTE_WIDTH_SHIFT;
}

/* CsrOffset: box type 31:24, functional block 23:16, size code 14:13 (0 8-bit, 1 16-bit,
 * 2 32-bit, 3 64-bit), register offset 11:0; bits 15 and 12 are 0. */
EARLYIO_RECORD_INLINE uint32_t EarlyIoMakeCsrOffset(uint8_t box_type, uint8_t functional_block,
                                                    uint32_t size_code, uint32_t register_offset) {
  return (uint32_t)box_type << EARLYIO_CSR_BOX_TYPE_SHIFT |
         (uint32_t)functional_block << EARLYIO_CSR_FUNCTIONAL_BLOCK_SHIFT |
         EARLYIO_FIELD(size_code, (uint32_t)EARLYIO_CSR_SIZE_MASK) << EARLYIO_CSR_SIZE_SHIFT |
         EARLYIO_FIELD(register_offset, (uint32_t)EARLYIO_CSR_REGISTER_OFFSET_MASK);
}

/* The second word: BoxInstance 7:0, SocketId 15:8, Reserved 31:16. */
EARLYIO_RECORD_INLINE uint32_t EarlyIoMakeCsrLocation(uint8_t box_instance, uint8_t socket_id,
                                                      uint16_t reserved) {
  return (uint32_t)box_instance << EARLYIO_CSR_LOCATION_INSTANCE_SHIFT |
         (uint32_t)socket_id << EARLYIO_CSR_LOCATION_SOCKET_SHIFT |
         (uint32_t)reserved << EARLYIO_CSR_LOCATION_RESERVED_SHIFT;
}
#undef EARLYIO_RECORD_INLINE
#undef EARLYIO_FIELD
/* --- end of the record encoders ---------------------------------------------------------- */

/* Access width codes: bits 1:0 the element size (1 << (code & 3) bytes), bits 3:2 the kind. */
enum EarlyIoAccessWidth EARLYIO_BASE_UINT32 {
  EARLYIO_WIDTH_UINT8 = 0,
  EARLYIO_WIDTH_UINT16 = 1,
  EARLYIO_WIDTH_UINT32 = 2,
  EARLYIO_WIDTH_UINT64 = 3,
  EARLYIO_WIDTH_FIFO_UINT8 = 4, /* one register again and again, the buffer advances */
  EARLYIO_WIDTH_FIFO_UINT16 = 5,
  EARLYIO_WIDTH_FIFO_UINT32 = 6,
  EARLYIO_WIDTH_FIFO_UINT64 = 7,
  EARLYIO_WIDTH_FILL_UINT8 = 8, /* successive registers, the buffer stays on its first element */
  EARLYIO_WIDTH_FILL_UINT16 = 9,
  EARLYIO_WIDTH_FILL_UINT32 = 10,
  EARLYIO_WIDTH_FILL_UINT64 = 11,
  EARLYIO_WIDTH_MAXIMUM = 12,
};

/* Box types, CsrOffset bits 31:24, from the one list in box_types.def. EARLYIO_BOX_TYPE_COUNT
 * follows the last: the codes run from 0 with no gap. */
enum EarlyIoBoxType EARLYIO_BASE_UINT8 {
#define EARLYIO_BOX_TYPE(name, code) EARLYIO_BOX_##name = code,
#include "box_types.def"
  EARLYIO_BOX_TYPE_COUNT
};

/* The columns of the operation table. */
enum EarlyIoAddressType EARLYIO_BASE_UINT32 {
  EARLYIO_ADDR_PCIE = 0,       /* EarlyIoPcieAddress, one register */
  EARLYIO_ADDR_PCIE_BLOCK = 1, /* EarlyIoPcieAddress with Count elements */
  EARLYIO_ADDR_CSR = 2,        /* EarlyIoCsrAddress */
  EARLYIO_ADDR_TYPE_COUNT = 3,
};

/* ---- Calling convention and symbol names ----
 *
 * Every operation takes the platform's UEFI calling convention (EFIAPI), written into the
 * operation types by EARLYIO_API, so that callers whatever their compiler's default agree:
 * - IA-32: cdecl with all arguments on the stack; the caller pops them; the status comes back
 *   in EAX. regparm(0) is written out because GCC and clang apply -mregparm=N to every
 *   function type that does not say otherwise: a caller compiled with -mregparm=3 or -mrtd
 *   still calls the table correctly.
 * - X64: the Microsoft x64 convention, ms_abi to GCC and clang (whose default on ELF targets
 *   is the System V one): the first four arguments in RCX, RDX, R8, R9, 32 bytes of shadow
 *   space reserved by the caller, the status in EAX (the 32-bit EarlyIoStatus), RSI, RDI and
 *   XMM6-XMM15 kept. MSVC-style compilers need nothing written.
 * EARLYIO_HOST_CONVENTION, defined by this project's host builds alone (the simulated board,
 * the tool, the benchmarks), keeps the host's own convention there: no firmware caller
 * defines it.
 * A PEIM's own entry point, which the PEI foundation calls, needs the same convention.
 * Addresses stay 32-bit on X64 too: Host, the token-10 segment table and every flat address
 * lie below 4 GiB; buffers and records are ordinary pointers.
 *
 * Names in the objects: in the x86-64 libraries (COFF and ELF) names are undecorated. In the
 * i386 COFF library (earlyio_regaccess.lib) C names carry a leading underscore, so the table is
 * _RegisterAccessTable; an entry point MyPeimEntry is _MyPeimEntry to GNU ld (MinGW: -e
 * _MyPeimEntry; with -e MyPeimEntry it warns and takes another address, exiting with 0), while
 * lld-link adds the underscore itself
 * (/entry:MyPeimEntry). In the ELF library (libearlyio_regaccess.a) names are undecorated.
 * Each library defines RegisterAccessTable and no other global symbol, and needs none. */
#if defined(__i386__) || defined(_M_IX86)
#if defined(__GNUC__) || defined(__clang__)
#define EARLYIO_API __attribute__((cdecl, regparm(0)))
#else
#define EARLYIO_API __cdecl
#endif
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(EARLYIO_HOST_CONVENTION)
#define EARLYIO_API __attribute__((ms_abi))
#else
#define EARLYIO_API
#endif

/* `record` is an EarlyIoPcieAddress or an EarlyIoCsrAddress, as the column says. A read, write
 * or modify of a CSR rewrites the record's width bits.
 *
 * Get address stores the register's 32-bit flat address in *address. Its first two arguments,
 * ignored0 and ignored1, are never read: they keep the slot's argument positions (record
 * third, address fourth) as callers of this table pass them. Pass 0 for both.
 *
 * A PCI Express record's Count is read only by the read and write slots of
 * EARLYIO_ADDR_PCIE_BLOCK, as the number of elements to move (with 0, after the same checks, none);
 * the EARLYIO_ADDR_PCIE slots and the get address and modify slots of EARLYIO_ADDR_PCIE_BLOCK work
 * on the one register at Offset whatever Count holds. */
typedef EarlyIoStatus(EARLYIO_API* EarlyIoGetAddressOperation)(uint32_t ignored0, uint32_t ignored1,
                                                               void* record, uint32_t* address);
typedef EarlyIoStatus(EARLYIO_API* EarlyIoReadOperation)(void* record, void* buffer);
typedef EarlyIoStatus(EARLYIO_API* EarlyIoWriteOperation)(void* record, void* buffer);
typedef EarlyIoStatus(EARLYIO_API* EarlyIoModifyOperation)(void* record, const void* and_mask,
                                                           const void* or_data);

/* Four rows (get address, read, write, modify) of the three address types; entry
 * 3 * row + address type. Get address and modify of a block record work on the single register
 * at its Offset. Errors come back only from the block transfers, EARLYIO_INVALID_PARAMETER for a
 * null buffer or a width code of 12 or more, EARLYIO_UNSUPPORTED for a misaligned address or
 * buffer or a transfer past 0xFFFFFFFF; and from the CSR operations given a record whose Host
 * is 0, EARLYIO_INVALID_PARAMETER (flat address 0, no access). No register is touched then. */
typedef struct EarlyIoRegisterAccessOperations {
  EarlyIoGetAddressOperation GetAddress[EARLYIO_ADDR_TYPE_COUNT];
  EarlyIoReadOperation Read[EARLYIO_ADDR_TYPE_COUNT];
  EarlyIoWriteOperation Write[EARLYIO_ADDR_TYPE_COUNT];
  EarlyIoModifyOperation Modify[EARLYIO_ADDR_TYPE_COUNT];
} EarlyIoRegisterAccessOperations;
EARLYIO_STATIC_ASSERT(sizeof(EarlyIoRegisterAccessOperations) ==
                      12 * sizeof(EarlyIoGetAddressOperation));

/* ---- What each call needs first ----
 *
 * - A CSR call: a Host with the fields listed under "The host data block". The segment base
 *   of segment SocketId comes from the block; a base of 0, or a socket above 1, takes PCD
 *   token 9 as below.
 * - A PCI Express call with Host: the block's SegmentBaseLow/High of the record's Segment.
 * - A PCI Express call without Host (Host 0): the PCD PPI (GUID
 *   06E81C58-4AD7-44BC-8390-F10265F72480), which the service locates through the PEI services
 *   pointer stored in the 4 bytes below the IDT (on X64 the 8 bytes below it; the services
 *   table and the PPI below 4 GiB), anew for each token read. Token 10 (GetPtr) must point,
 *   below 4 GiB, to a writable segment table (on X64 a pointer at or above 4 GiB stops with
 *   "Pcd token 10 points above 4 GiB."; a stop let go by a debugger reads it as 0): a 16-byte
 *   header ("MCFG", then its Length in bytes, 16 + 16 per entry) and 16-byte entries, entry s
 *   holding segment s's 64-bit base (as an ACPI MCFG allocation); a segment past Length takes
 *   token 9. A Length of 0 means "no table": the service then uses its built-in table of eight
 *   segments without bases and writes the low half of token 9 into entry 0 of token 10's
 *   buffer (so that buffer needs 32 bytes). Token 9 (Get64) must be the base of PCI Express
 *   configuration space; its low 32 bits serve every segment without a base. The service calls
 *   Get64(9) and GetPtr(10) whatever those token numbers mean in the platform's database:
 *   token numbers are given out by each platform's build, and where 9 and 10 are other PCDs
 *   (as in OVMF32) the addresses are wrong and nothing says so. Making tokens 9 and 10 mean
 *   these two values is the platform's duty; a caller that cannot rely on it gives a Host
 *   block with the segment bases.
 * Neither path is checked: the service trusts the PPI, the tokens and the block.
 *
 * ---- Fatal stops ----
 *
 * A CSR call whose translation misses the cache stops, and does not return, when the request
 * is impossible: a box lookup calls the fatal stop with one of these messages (printf formats,
 * each %d a 32-bit argument). PCI Express calls and cache hits never stop.
 *   Bus lookup, first:
 *     "\nInvalid Socket Id %d. \n"      SocketId not in SocketPresentMap (for EARLYIO_BOX_FPGA: not
 *                                       in FpgaPresentMap)
 *     "\nInvalid BoxType %d. \n"        box type 21 to 255
 *     "\nInvalid IIO_PCIE BoxInstance %d. \n"
 *     "\nInvalid BOX_IIO_PCIE_NTB BoxInstance %d. \n"
 *     "\nInvalid BOX_IIO_VTD BoxInstance %d. \n"
 *     "\nInvalid BoxType %d, Functional block %d. \n"   EARLYIO_BOX_IIO_DFX, functional block 6 up
 *   Device lookup, second:
 *     "\nInvalid Box Type %d. \n"
 *     "\nInvalid Cpu type.\n"
 *     "\nInvalid CHA Box Instance Number %d. \n"
 *     "\nInvalid CHABC Box Instance Number %d. \n"
 *     "\nInvalid PCU Box Instance Number %d. \n"
 *     "\nInvalid VCU Box Instance Number %d. \n"
 *     "\nInvalid M2MEM Box Instance Number %d. \n"
 *     "\nInvalid KTI Box Instance Number %d. \n"
 *     "\nInvalid Box instance.\n"
 *     "\nInvalid IIO PCIE DMI Box Instance Number %d. \n"
 *     "\nInvalid IIO PCIE Box Instance Number %d. \n"
 *     "\nInvalid IIO CB Box Instance Number %d. \n"
 *     "\nInvalid IIO VTD Box Instance Number %d. \n"
 *     "\nInvalid IIO DFX Box Instance Number %d. \n"
 *     "\nInvalid Ubox Instance Number %d. \n"
 *     "\nInvalid FPGA Instance number %d. \n"
 *     "\nInvalid Device %d accessed for Box Type %d and Box Instance %d. \n"
 *     "\nInvalid Instance Group Size %d. \n"   InstanceGroupSize 0 (box types 7, 8, 11)
 *   Function lookup, last:
 *     "\nInvalid Box Type %d. \n"
 *     "\nInvalid IIO DFX Box Instance Number %d. \n"
 *     "\nInvalid FPGA Box Instance Number %d. \n"
 *     "\nInvalid Functional Block %d accessed for CPUType %d CPUIndex %d Box Type %d and Box
 *      Instance %d. \n"                (one line in the module)
 *     "\nInvalid Instance Group Size %d. \n"
 * `earlyio csr` with the same topology shows, on the host, the stops a request makes.
 *
 * What the stop does depends on the library linked:
 * - earlyio_regaccess (release): waits in a loop on a local flag, interrupts as they were,
 *   writing nothing. A debugger finds the check that stopped
 *   from the return address; clearing the flag lets the call go on with what the lookups
 *   give then (0 for most refusals).
 * - earlyio_regaccess_debug: first writes the message (white space around it trimmed, %d in
 *   decimal), its arguments, the return address into the lookup and the host block address to
 *   the debug console port 0x402 and to COM1 (0x3F8, which it sets to 115200 baud 8N1,
 *   polled, its interrupt off), then waits the same way:
 *     fatal stop: Invalid Socket Id 1.
 *     fatal stop arguments: 1
 *     fatal stop return address: 0x...
 *     fatal stop host block: 0x...
 */

#ifdef __cplusplus
extern "C" {
#endif

extern const EarlyIoRegisterAccessOperations RegisterAccessTable;

#ifdef __cplusplus
}
#endif

#endif /* EARLYIO_REGISTER_ACCESS_H */
