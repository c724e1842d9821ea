// SPDX-License-Identifier: Apache-2.0
#include "regaccess/access_table.h"

#include "regaccess/access_ops.h"
#include "regaccess/csr_translate.h"
#include "regaccess/segment_base.h"

// Rows: get address, read, write, modify; columns: ADDR_PCIE, ADDR_PCIE_BLOCK, ADDR_CSR.
// Get address and modify of a block record work on the single register at its Offset.
const RegisterAccessOperations RegisterAccessTable = {
    {PcieGetAddress, PcieGetAddress, CsrGetAddress},
    {PcieRead, PcieBlockRead, CsrRead},
    {PcieWrite, PcieBlockWrite, CsrWrite},
    {PcieModify, PcieModify, CsrModify},
};
