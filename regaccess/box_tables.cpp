// SPDX-License-Identifier: Apache-2.0
// Constant tables of the box lookups.
#include "regaccess/box_lookup.h"

namespace {
constexpr uint8_t NO = 0xFF;  // the box has no such function
}  // namespace

// Function numbers for CPU type 0. Rows 3 to 6, 9, 10, 12 to 19 are read by functional block;
// rows 7, 8 and 11 by the instance's place in its group; rows 0 to 2 and 20 are not read.
const uint8_t BoxFunctionTable[BOX_TYPE_COUNT][BOX_FUNCTION_COLUMNS] = {
    /* 0  CHA0         */ {0, NO, NO, NO, NO, NO, NO, NO},
    /* 1  CHA1         */ {0, NO, NO, NO, NO, NO, NO, NO},
    /* 2  CHA2         */ {0, NO, NO, NO, NO, NO, NO, NO},
    /* 3  CHABC        */ {0, 1, 2, 3, NO, NO, NO, NO},
    /* 4  PCU          */ {0, 1, 2, 3, 4, 5, 6, 7},
    /* 5  VCU          */ {0, 1, 2, 3, 4, 5, 6, 7},
    /* 6  M2MEM        */ {0, 1, NO, NO, NO, NO, NO, NO},
    /* 7  TYPE7        */ {0, 4, 0, 0, 4, 0, NO, NO},
    /* 8  TYPE8        */ {0, 2, 4, 0, 2, 4, NO, NO},
    /* 9  KTI          */ {0, 1, 2, 3, NO, NO, NO, NO},
    /* 10 TYPE10       */ {0, 1, 2, 3, NO, NO, NO, NO},
    /* 11 TYPE11       */ {2, 6, 2, 2, 6, 2, NO, NO},
    /* 12 TYPE12       */ {0, 1, 3, NO, NO, NO, NO, NO},
    /* 13 IIO PCIE DMI */ {0, NO, NO, NO, NO, NO, NO, NO},
    /* 14 IIO PCIE     */ {0, NO, NO, NO, NO, NO, NO, NO},
    /* 15 IIO PCIE NTB */ {0, NO, NO, NO, NO, NO, NO, NO},
    /* 16 IIO CB       */ {0, 1, 2, 3, 4, 5, 6, 7},
    /* 17 IIO VTD      */ {0, 1, 2, 4, 5, 6, NO, NO},
    /* 18 IIO DFX      */ {0, 0, 7, 7, 4, 4, NO, NO},
    /* 19 UBOX         */ {0, 1, 2, NO, NO, NO, NO, NO},
    /* 20 FPGA         */ {0, 0, 0, 0, 0, 0, 0, 0},
};

// Device numbers of box type 12, by instance.
const uint8_t Box12DeviceTable[BOX12_DEVICE_COUNT] = {22, 21, 22, 23, 21};
