// SPDX-License-Identifier: Apache-2.0
// The stride tables of the width codes: how far a block transfer moves the register address and
// the buffer position after each element. Plain blocks step by their element size as constants,
// so BufferStride's plain entries (codes 0 to 3) are not read; AddressStride's are, as the byte
// count of a modify.
#include "regaccess/records.h"

//                                         plain        FIFO         fill
const uint8_t AddressStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 0, 0, 0, 0, 1, 2, 4, 8};
const uint8_t BufferStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 1, 2, 4, 8, 0, 0, 0, 0};
