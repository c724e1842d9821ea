/* The register-access service for its callers: address records, access width codes, box
 * types, statuses and the operation table RegisterAccessTable. C11 and C++ alike; it needs
 * only the compiler's freestanding <stdint.h> and <stddef.h>. Every structure is little-endian
 * with the fixed layout checked below. */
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

/* A 32-bit UEFI status. A build that already has the UEFI status names keeps its own: the
 * values are the same on IA-32. */
typedef uint32_t EfiStatus;
#ifndef EFI_SUCCESS
#define EFI_SUCCESS ((EfiStatus)0)
#endif
#ifndef EFI_INVALID_PARAMETER
#define EFI_INVALID_PARAMETER ((EfiStatus)0x80000002u)
#endif
#ifndef EFI_UNSUPPORTED
#define EFI_UNSUPPORTED ((EfiStatus)0x80000003u)
#endif
#ifndef EFI_OUT_OF_RESOURCES
#define EFI_OUT_OF_RESOURCES ((EfiStatus)0x80000009u)
#endif
#ifndef EFI_NOT_FOUND
#define EFI_NOT_FOUND ((EfiStatus)0x8000000Eu)
#endif

/* Names a register in the PCI Express memory-mapped configuration space of one segment. */
typedef struct PcieAddress {
  uint32_t Offset;    /* bits 27:0 bus << 20 | device << 15 | function << 12 | register */
  uint16_t Segment;   /* selects the segment's configuration base */
  uint16_t Count;     /* elements of a block transfer */
  uint32_t Attribute; /* bits 11:8 access width code */
  uint32_t Host;      /* host block address, or 0: the base comes from the PCD */
} PcieAddress;
EARLYIO_STATIC_ASSERT(sizeof(PcieAddress) == 16);
EARLYIO_STATIC_ASSERT(offsetof(PcieAddress, Offset) == 0x0);
EARLYIO_STATIC_ASSERT(offsetof(PcieAddress, Segment) == 0x4);
EARLYIO_STATIC_ASSERT(offsetof(PcieAddress, Count) == 0x6);
EARLYIO_STATIC_ASSERT(offsetof(PcieAddress, Attribute) == 0x8);
EARLYIO_STATIC_ASSERT(offsetof(PcieAddress, Host) == 0xC);

/* Names a CPU control/status register by box, instance, functional block and socket. */
typedef struct CsrAddress {
  uint32_t CsrOffset; /* box type 31:24, functional block 23:16, size 14:13, register 11:0 */
  uint8_t BoxInstance;
  uint8_t SocketId;
  uint16_t Reserved;
  uint32_t Attribute; /* bits 11:8 access width code, rewritten from the size by translation */
  uint32_t Host;      /* host block address; a CSR record must carry one */
} CsrAddress;
EARLYIO_STATIC_ASSERT(sizeof(CsrAddress) == 16);
EARLYIO_STATIC_ASSERT(offsetof(CsrAddress, CsrOffset) == 0x0);
EARLYIO_STATIC_ASSERT(offsetof(CsrAddress, BoxInstance) == 0x4);
EARLYIO_STATIC_ASSERT(offsetof(CsrAddress, SocketId) == 0x5);
EARLYIO_STATIC_ASSERT(offsetof(CsrAddress, Reserved) == 0x6);
EARLYIO_STATIC_ASSERT(offsetof(CsrAddress, Attribute) == 0x8);
EARLYIO_STATIC_ASSERT(offsetof(CsrAddress, Host) == 0xC);

/* Fields of CsrOffset and of Attribute. */
enum RecordField EARLYIO_BASE_UINT32 {
  CSR_REGISTER_OFFSET_MASK = 0xFFF,
  CSR_SIZE_SHIFT = 13, /* 0 8-bit, 1 16-bit, 2 32-bit, 3 64-bit */
  CSR_SIZE_MASK = 0x3,
  CSR_FUNCTIONAL_BLOCK_SHIFT = 16,
  CSR_BOX_TYPE_SHIFT = 24,
  ATTRIBUTE_WIDTH_SHIFT = 8,
  ATTRIBUTE_WIDTH_MASK = 0xF,
};

/* --- Building a CsrAddress's first two words --------------------------------------------
 * The layout of CsrOffset (the fields above) and of the record's second word (BoxInstance,
 * SocketId, Reserved read as one little-endian u32, as the translation cache compares it),
 * written once for every caller. The byte-sized fields take uint8_t (and Reserved uint16_t),
 * so a constant out of range draws the compiler's conversion warning. A size code or register
 * offset out of range is a compile error where C++ builds the word in a constant expression;
 * at run time, and in C, its extra bits are dropped. */
enum CsrLocationField EARLYIO_BASE_UINT32 {
  CSR_LOCATION_INSTANCE_SHIFT = 0,
  CSR_LOCATION_SOCKET_SHIFT = 8,
  CSR_LOCATION_RESERVED_SHIFT = 16,
};
EARLYIO_STATIC_ASSERT(offsetof(CsrAddress, SocketId) ==
                      offsetof(CsrAddress, BoxInstance) + CSR_LOCATION_SOCKET_SHIFT / 8);
EARLYIO_STATIC_ASSERT(offsetof(CsrAddress, Reserved) ==
                      offsetof(CsrAddress, BoxInstance) + CSR_LOCATION_RESERVED_SHIFT / 8);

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

/* CsrOffset: box type 31:24, functional block 23:16, size code 14:13 (0 8-bit, 1 16-bit,
 * 2 32-bit, 3 64-bit), register offset 11:0; bits 15 and 12 are 0. */
EARLYIO_RECORD_INLINE uint32_t MakeCsrOffset(uint8_t box_type, uint8_t functional_block,
                                             uint32_t size_code, uint32_t register_offset) {
  return (uint32_t)box_type << CSR_BOX_TYPE_SHIFT |
         (uint32_t)functional_block << CSR_FUNCTIONAL_BLOCK_SHIFT |
         EARLYIO_FIELD(size_code, (uint32_t)CSR_SIZE_MASK) << CSR_SIZE_SHIFT |
         EARLYIO_FIELD(register_offset, (uint32_t)CSR_REGISTER_OFFSET_MASK);
}

/* The second word: BoxInstance 7:0, SocketId 15:8, Reserved 31:16. */
EARLYIO_RECORD_INLINE uint32_t MakeCsrLocation(uint8_t box_instance, uint8_t socket_id,
                                               uint16_t reserved) {
  return (uint32_t)box_instance << CSR_LOCATION_INSTANCE_SHIFT |
         (uint32_t)socket_id << CSR_LOCATION_SOCKET_SHIFT |
         (uint32_t)reserved << CSR_LOCATION_RESERVED_SHIFT;
}
#undef EARLYIO_RECORD_INLINE
#undef EARLYIO_FIELD
/* --- end of the record encoder ----------------------------------------------------------- */

/* Access width codes: bits 1:0 the element size (1 << (code & 3) bytes), bits 3:2 the kind. */
enum AccessWidth EARLYIO_BASE_UINT32 {
  WIDTH_UINT8 = 0,
  WIDTH_UINT16 = 1,
  WIDTH_UINT32 = 2,
  WIDTH_UINT64 = 3,
  WIDTH_FIFO_UINT8 = 4, /* one register again and again, the buffer advances */
  WIDTH_FIFO_UINT16 = 5,
  WIDTH_FIFO_UINT32 = 6,
  WIDTH_FIFO_UINT64 = 7,
  WIDTH_FILL_UINT8 = 8, /* successive registers, the buffer stays on its first element */
  WIDTH_FILL_UINT16 = 9,
  WIDTH_FILL_UINT32 = 10,
  WIDTH_FILL_UINT64 = 11,
  WIDTH_MAXIMUM = 12,
};

/* Box types, CsrOffset bits 31:24, from the one list in box_types.def. BOX_TYPE_COUNT follows
 * the last: the codes run from 0 with no gap. */
enum BoxType EARLYIO_BASE_UINT8 {
#define EARLYIO_BOX_TYPE(name, code) BOX_##name = code,
#include "box_types.def"
  BOX_TYPE_COUNT
};

/* The columns of the operation table. */
enum AddressType EARLYIO_BASE_UINT32 {
  ADDR_PCIE = 0,       /* PcieAddress, one register */
  ADDR_PCIE_BLOCK = 1, /* PcieAddress with Count elements */
  ADDR_CSR = 2,        /* CsrAddress */
  ADDR_TYPE_COUNT = 3,
};

/* `record` is a PcieAddress or a CsrAddress, as the column says. A read, write or modify of a
 * CSR rewrites the record's width bits. */
typedef EfiStatus (*GetAddressOperation)(uint32_t ignored0, uint32_t ignored1, void* record,
                                         uint32_t* address);
typedef EfiStatus (*ReadOperation)(void* record, void* buffer);
typedef EfiStatus (*WriteOperation)(void* record, void* buffer);
typedef EfiStatus (*ModifyOperation)(void* record, const void* and_mask, const void* or_data);

/* Four rows (get address, read, write, modify) of the three address types; entry
 * 3 * row + address type. Get address and modify of a block record work on the single register
 * at its Offset. Only the block transfers report errors: EFI_INVALID_PARAMETER for a null
 * buffer or a width code of 12 or more, EFI_UNSUPPORTED for a misaligned address or buffer or a
 * transfer past 0xFFFFFFFF. */
typedef struct RegisterAccessOperations {
  GetAddressOperation GetAddress[ADDR_TYPE_COUNT];
  ReadOperation Read[ADDR_TYPE_COUNT];
  WriteOperation Write[ADDR_TYPE_COUNT];
  ModifyOperation Modify[ADDR_TYPE_COUNT];
} RegisterAccessOperations;
EARLYIO_STATIC_ASSERT(sizeof(RegisterAccessOperations) == 12 * sizeof(GetAddressOperation));

#ifdef __cplusplus
extern "C" {
#endif

extern const RegisterAccessOperations RegisterAccessTable;

#ifdef __cplusplus
}
#endif

#endif /* EARLYIO_REGISTER_ACCESS_H */
