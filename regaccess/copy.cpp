// Stride tables of the width codes and the one-element copies as functions.
#include "regaccess/copy_element.h"
#include "regaccess/records.h"

//                                         plain        FIFO         fill
const uint8_t AddressStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 0, 0, 0, 0, 1, 2, 4, 8};
const uint8_t BufferStride[WIDTH_MAXIMUM] = {1, 2, 4, 8, 1, 2, 4, 8, 0, 0, 0, 0};

void CopyFromRegister(void* buffer, uint32_t width, uint32_t reg) {
  CopyElement<CopyDirection::FromRegister>(static_cast<uint8_t*>(buffer), width, reg);
}

void CopyToRegister(const void* buffer, uint32_t width, uint32_t reg) {
  // Only read through: the store direction does not write the buffer.
  CopyElement<CopyDirection::ToRegister>(const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)),
                                         width, reg);
}
