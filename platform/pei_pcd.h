// SPDX-License-Identifier: Apache-2.0
// PEI services and the platform configuration database (PCD): the PCI Express base and the
// segment table that segment base resolution reads.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

// Tokens of the PCD PPI that the register-access service reads.
constexpr uint32_t PCD_TOKEN_PCIE_BASE = 9;       // 64-bit PCI Express configuration base
constexpr uint32_t PCD_TOKEN_SEGMENT_TABLE = 10;  // address of a writable SegmentTable

// The PCD PPI GUID 06E81C58-4AD7-44BC-8390-F10265F72480, in standard byte order.
extern const EfiGuid PCD_PPI_GUID;

// The 32-bit word just below the IDT base: the address of the PEI services table pointer.
uint32_t GetPeiServicesPointer();
// Locates the PCD PPI anew and returns its address; LocatePpi's status is not examined.
uint32_t LocatePcdService();
// One token read: one IDT register read, one LocatePpi call, one PPI call.
uint64_t PcdRead64(uint32_t token);
uint32_t PcdReadPointer(uint32_t token);
