// SPDX-License-Identifier: Apache-2.0
// The register-access operations behind RegisterAccessTable: read, write and modify for a
// PcieAddress (one register or a block) and a CsrAddress, with the block parameter check and
// the byte merge of the modify operations. The table's operations have its calling convention
// (EARLYIO_API), whatever the compiler's default.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

// Single accesses of the record's width; no parameter is validated. Return 0.
EfiStatus EARLYIO_API PcieRead(void* record, void* buffer);
EfiStatus EARLYIO_API PcieWrite(void* record, void* buffer);

// Count elements of the record's width code (0 to 11), element 0 first, after
// CheckBlockParameters has passed; on its error no register is touched.
EfiStatus EARLYIO_API PcieBlockRead(void* record, void* buffer);
EfiStatus EARLYIO_API PcieBlockWrite(void* record, void* buffer);

// Read, merge (register & and_mask) | or_data over the width's bytes, write back. Codes 0 to 3
// merge 1, 2, 4 or 8 bytes; every larger code merges 8. The address is resolved for the read
// and again for the write. Returns 0.
EfiStatus EARLYIO_API PcieModify(void* record, const void* and_mask, const void* or_data);

// Translate the CsrAddress (which sets its width from Size), then access the register. A
// record without a host block gets EFI_INVALID_PARAMETER and no register access.
EfiStatus EARLYIO_API CsrRead(void* record, void* buffer);
EfiStatus EARLYIO_API CsrWrite(void* record, void* buffer);
// One translation serves both the read and the write.
EfiStatus EARLYIO_API CsrModify(void* record, const void* and_mask, const void* or_data);

// Validates a block transfer before any access: EFI_INVALID_PARAMETER for a null buffer or a
// width code of 12 or more; EFI_UNSUPPORTED for an address not aligned to the element, a
// transfer that would end past 0xFFFFFFFF (a FIFO counts as one element), or a buffer not
// aligned to the element size capped at 4.
EfiStatus CheckBlockParameters(uint32_t count, uint32_t width, uint32_t address,
                               const void* buffer);

// value[i] = (value[i] & and_mask[i]) | or_data[i] for i below count; a null mask keeps every
// bit, null data sets none.
void MergeAndOr(uint8_t* value, const uint8_t* and_mask, const uint8_t* or_data, uint8_t count);
