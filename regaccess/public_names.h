// SPDX-License-Identifier: Apache-2.0
// The register-access service's public definitions (earlyio/register_access.h, every name
// prefixed for callers) under the names the module's code uses. Each is an alias of the public
// definition: the layouts, codes and fields are written only there.
#pragma once

#include <stdint.h>

#include "earlyio/register_access.h"

using PcieAddress = EarlyIoPcieAddress;
using CsrAddress = EarlyIoCsrAddress;
using CsrTopology = EarlyIoCsrTopology;
using HostBlock = EarlyIoHostBlock;
using AccessWidth = EarlyIoAccessWidth;
using BoxType = EarlyIoBoxType;
using AddressType = EarlyIoAddressType;
using GetAddressOperation = EarlyIoGetAddressOperation;
using ReadOperation = EarlyIoReadOperation;
using WriteOperation = EarlyIoWriteOperation;
using ModifyOperation = EarlyIoModifyOperation;
using RegisterAccessOperations = EarlyIoRegisterAccessOperations;

// Fields of a CSR record's first two words and of Attribute.
inline constexpr EarlyIoRecordField CSR_REGISTER_OFFSET_MASK = EARLYIO_CSR_REGISTER_OFFSET_MASK;
inline constexpr EarlyIoRecordField CSR_SIZE_SHIFT = EARLYIO_CSR_SIZE_SHIFT;
inline constexpr EarlyIoRecordField CSR_SIZE_MASK = EARLYIO_CSR_SIZE_MASK;
inline constexpr EarlyIoRecordField CSR_FUNCTIONAL_BLOCK_SHIFT = EARLYIO_CSR_FUNCTIONAL_BLOCK_SHIFT;
inline constexpr EarlyIoRecordField CSR_BOX_TYPE_SHIFT = EARLYIO_CSR_BOX_TYPE_SHIFT;
inline constexpr EarlyIoRecordField ATTRIBUTE_WIDTH_SHIFT = EARLYIO_ATTRIBUTE_WIDTH_SHIFT;
inline constexpr EarlyIoRecordField ATTRIBUTE_WIDTH_MASK = EARLYIO_ATTRIBUTE_WIDTH_MASK;
inline constexpr EarlyIoCsrLocationField CSR_LOCATION_INSTANCE_SHIFT =
    EARLYIO_CSR_LOCATION_INSTANCE_SHIFT;
inline constexpr EarlyIoCsrLocationField CSR_LOCATION_SOCKET_SHIFT =
    EARLYIO_CSR_LOCATION_SOCKET_SHIFT;
inline constexpr EarlyIoCsrLocationField CSR_LOCATION_RESERVED_SHIFT =
    EARLYIO_CSR_LOCATION_RESERVED_SHIFT;

constexpr uint32_t MakeCsrOffset(uint8_t box_type, uint8_t functional_block, uint32_t size_code,
                                 uint32_t register_offset) {
  return EarlyIoMakeCsrOffset(box_type, functional_block, size_code, register_offset);
}
constexpr uint32_t MakeCsrLocation(uint8_t box_instance, uint8_t socket_id, uint16_t reserved) {
  return EarlyIoMakeCsrLocation(box_instance, socket_id, reserved);
}

// Access width codes.
inline constexpr AccessWidth WIDTH_UINT8 = EARLYIO_WIDTH_UINT8;
inline constexpr AccessWidth WIDTH_UINT16 = EARLYIO_WIDTH_UINT16;
inline constexpr AccessWidth WIDTH_UINT32 = EARLYIO_WIDTH_UINT32;
inline constexpr AccessWidth WIDTH_UINT64 = EARLYIO_WIDTH_UINT64;
inline constexpr AccessWidth WIDTH_FIFO_UINT8 = EARLYIO_WIDTH_FIFO_UINT8;
inline constexpr AccessWidth WIDTH_FIFO_UINT16 = EARLYIO_WIDTH_FIFO_UINT16;
inline constexpr AccessWidth WIDTH_FIFO_UINT32 = EARLYIO_WIDTH_FIFO_UINT32;
inline constexpr AccessWidth WIDTH_FIFO_UINT64 = EARLYIO_WIDTH_FIFO_UINT64;
inline constexpr AccessWidth WIDTH_FILL_UINT8 = EARLYIO_WIDTH_FILL_UINT8;
inline constexpr AccessWidth WIDTH_FILL_UINT16 = EARLYIO_WIDTH_FILL_UINT16;
inline constexpr AccessWidth WIDTH_FILL_UINT32 = EARLYIO_WIDTH_FILL_UINT32;
inline constexpr AccessWidth WIDTH_FILL_UINT64 = EARLYIO_WIDTH_FILL_UINT64;
inline constexpr AccessWidth WIDTH_MAXIMUM = EARLYIO_WIDTH_MAXIMUM;

// Box types BOX_CHA0 to BOX_FPGA, from the same list as the public enumeration.
#define EARLYIO_BOX_TYPE(name, code) inline constexpr BoxType BOX_##name = EARLYIO_BOX_##name;
#include "earlyio/box_types.def"
inline constexpr BoxType BOX_TYPE_COUNT = EARLYIO_BOX_TYPE_COUNT;

// The columns of the operation table.
inline constexpr AddressType ADDR_PCIE = EARLYIO_ADDR_PCIE;
inline constexpr AddressType ADDR_PCIE_BLOCK = EARLYIO_ADDR_PCIE_BLOCK;
inline constexpr AddressType ADDR_CSR = EARLYIO_ADDR_CSR;
inline constexpr AddressType ADDR_TYPE_COUNT = EARLYIO_ADDR_TYPE_COUNT;
