// The stride tables of the width codes: how far a block transfer moves the register address and
// the buffer position after each element.
#include "regaccess/records.h"

//                                         plain        FIFO         fill
const uint8_t AddressStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 0, 0, 0, 0, 1, 2, 4, 8};
const uint8_t BufferStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 1, 2, 4, 8, 0, 0, 0, 0};
