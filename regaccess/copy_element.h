// The one-element copy in either direction, as the access operations share it.
#pragma once

#include <stdint.h>

enum class CopyDirection : uint8_t { FromRegister, ToRegister };

// Codes 0, 1 and 2 move 1, 2 and 4 bytes in one access; every other code moves 8 bytes as two
// 32-bit accesses, lower first. ToRegister only reads the buffer.
void CopyElement(CopyDirection direction, uint8_t* buffer, uint32_t width, uint32_t reg);
