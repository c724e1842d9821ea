// SPDX-License-Identifier: Apache-2.0
// A caller with EFI and platform definitions of its own, some before the register-access
// header and some after it, under the names a platform commonly gives them. It compiles as C
// and as C++ only while the header defines nothing outside its own prefix.
#include <stdint.h>

// The caller's EFI definitions, as its firmware headers give them.
typedef uint32_t EFI_STATUS;
#define EFI_SUCCESS ((EFI_STATUS)0)
#define EFI_INVALID_PARAMETER ((EFI_STATUS)0x80000002u)
#define EFI_UNSUPPORTED ((EFI_STATUS)0x80000003u)
#define EFI_OUT_OF_RESOURCES ((EFI_STATUS)0x80000009u)
#define EFI_NOT_FOUND ((EFI_STATUS)0x8000000Eu)
// Silicon and platform names that the service's own documents use too.
#define BOX_CHA0 0x40
#define BOX_IIO_PCIE_DMI 0x4D
#define BOX_TYPE_COUNT 99
#define WIDTH_UINT32 0x20
#define ADDR_CSR 0x7
#define CSR_SIZE_SHIFT 9
#define ATTRIBUTE_WIDTH_SHIFT 4
#define EfiStatus int

#include "earlyio/register_access.h"

typedef struct PcieAddress {
  uint8_t Bus, Device, Function;
} PcieAddress;
typedef struct CsrAddress {
  uint64_t Flat;
} CsrAddress;
typedef struct HostBlock {
  uint32_t Signature;
} HostBlock;
typedef struct CsrTopology {
  uint8_t Sockets;
} CsrTopology;
typedef int RegisterAccessOperations;
typedef int GetAddressOperation, ReadOperation, WriteOperation, ModifyOperation;
enum AccessWidth { WIDTH_UINT8 = 0x10, WIDTH_FIFO_UINT8, WIDTH_FILL_UINT64, WIDTH_MAXIMUM };
enum BoxType { BOX_FPGA = 0x80, BOX_UBOX };
enum AddressType { ADDR_PCIE = 0x100, ADDR_PCIE_BLOCK };
enum RecordField { CSR_REGISTER_OFFSET_MASK = 1, CSR_BOX_TYPE_SHIFT };
enum CsrLocationField { CSR_LOCATION_SOCKET_SHIFT = 3 };
static inline uint64_t MakeCsrOffset(uint64_t flat) {
  return flat;
}
static inline uint64_t MakeCsrLocation(uint64_t flat) {
  return flat;
}

// Both sets of names in one function: the platform's keep their meaning beside the service's.
EFI_STATUS ReadHostBridgeId(uint32_t host, uint32_t* id);
EFI_STATUS ReadHostBridgeId(uint32_t host, uint32_t* id) {
  EarlyIoCsrAddress record = {EarlyIoMakeCsrOffset(EARLYIO_BOX_IIO_PCIE_DMI, 0, 2, 0),
                              0,
                              0,
                              0,
                              EarlyIoMakeAttribute(EARLYIO_WIDTH_UINT32),
                              host};
  EarlyIoPcieAddress lpc = {EarlyIoMakePcieOffset(0, 31, 0, 0), 0, 0,
                            EarlyIoMakeAttribute(EARLYIO_WIDTH_UINT32), host};
  PcieAddress own = {BOX_CHA0, ADDR_CSR, WIDTH_UINT8};
  EfiStatus own_status = (EfiStatus)(MakeCsrOffset(own.Bus) + MakeCsrLocation(BOX_FPGA));
  EarlyIoStatus status = RegisterAccessTable.Read[EARLYIO_ADDR_CSR](&record, id);
  if (status == EARLYIO_SUCCESS) {
    status = RegisterAccessTable.Read[EARLYIO_ADDR_PCIE](&lpc, id);
  }
  return status == EARLYIO_SUCCESS && own_status != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}
