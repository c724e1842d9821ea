// SPDX-License-Identifier: Apache-2.0
// The board file of `earlyio boot`: the initial state of the simulated board.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <string>

#include "sim/board.h"
#include "startup/sio_registers.h"

namespace earlyio {

struct BoardSetup {
  bool interrupts_enabled = false;
  uint32_t cf8 = 0;
  uint16_t io_decode = 0;
  uint16_t io_enable = 0;
  std::array<uint32_t, 4> gen_range{};
  std::map<uint8_t, uint8_t> superio_global{{SIO_CHIP_REGISTER_24, 0}, {SIO_CHIP_REGISTER_2A, 0}};
  bool operator==(const BoardSetup&) const = default;
};

// Reads and checks a board file; throws InputError naming the file, the key and the value.
BoardSetup LoadBoardFile(const std::string& path);
BoardSetup ParseBoardText(const std::string& text, const std::string& path);

// The setup as a board file that reads back to it.
std::string BoardText(const BoardSetup& setup);

// Puts the setup onto a board (no trace).
void ApplyBoard(const BoardSetup& setup, sim::Board& board);

}  // namespace earlyio
