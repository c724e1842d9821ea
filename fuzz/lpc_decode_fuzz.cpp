// SPDX-License-Identifier: Apache-2.0
// ProgramLpcDecode with arbitrary kinds, bases, selectors, bridge registers, port 0xCF8 and
// interrupt flag, one to three requests in a row. For each request:
//  - an unsupported one makes no access at all;
//  - an accepted one reaches only LPC bridge registers 0x80, 0x82 and 0x84-0x93 through the
//    configuration ports (with interrupts off for the data access) and their mirrors, loads
//    nothing, and follows each configuration write at once by exactly one store of the same
//    width and value to that register's mirror;
//  - port 0xCF8 and the interrupt flag end as they began.
#include <stdint.h>

#include "fuzz_support.h"
#include "startup/lpc_decode.h"

namespace {

constexpr uint16_t kAddressPort = 0xCF8;
constexpr uint16_t kDataPort = 0xCFC;
constexpr uint32_t kLpcBridge = 0x80000000u | 31u << 11;  // enable, bus 0, device 31, function 0
constexpr int kMaxRequests = 3;

constexpr uint32_t kKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 254, 255, 256, 0xFFFFFFFF};
constexpr uint16_t kBases[] = {0,     0x2E,  0x4E,  0x62,  0x60,  0x3F0, 0x370, 0x3F8, 0x2F8,
                               0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8, 0x2F0, 0x2E0, 0x378,
                               0x278, 0x3BC, 0x200, 0x208, 0xA00, 0xA02, 0x3F9, 0x204};

// The mirror of a bridge register and the width both are written at; 0 when the register is
// none of those the decode programming may write.
uint32_t MirrorOf(uint32_t reg, int width) {
  if (width == 16 && reg == 0x80) {
    return 0xFDEF2770;
  }
  if (width == 16 && reg == 0x82) {
    return 0xFDEF2774;
  }
  if (width == 32 && reg >= 0x84 && reg <= 0x90 && reg % 4 == 0) {
    return 0xFDEF2730 + (reg - 0x84);
  }
  return 0;
}

bool MayRead(uint32_t reg, int width) {
  return MirrorOf(reg, width) != 0;
}

void CheckAccepted(const sim::Board& board, bool interrupts_at_start) {
  uint32_t cf8 = board.cf8;  // replaced below by what the trace writes
  bool cf8_known = false;
  bool interrupts = interrupts_at_start;
  const std::vector<sim::Access>& t = board.trace;
  for (size_t i = 0; i < t.size(); ++i) {
    const sim::Access& a = t[i];
    switch (a.op) {
      case sim::Op::IrqDisable:
        interrupts = false;
        continue;
      case sim::Op::IrqEnable:
        interrupts = true;
        continue;
      case sim::Op::Load:
        fuzz::Fail(board, "decode programming loads from memory");
      case sim::Op::Store:
        fuzz::Fail(board, "a memory store that follows no configuration write");
      case sim::Op::In:
      case sim::Op::Out:
        break;
    }
    if (a.address == kAddressPort) {
      fuzz::Expect(board, a.width == 32, "port 0xCF8 is reached only at 32 bits");
      if (a.op == sim::Op::Out) {
        cf8 = a.value;
        cf8_known = true;
      }
      continue;
    }
    fuzz::Expect(board, a.address >= kDataPort && a.address <= kDataPort + 3,
                 "a port other than the configuration ports");
    fuzz::Expect(board, cf8_known && (cf8 & 0xFFFFFF00u) == kLpcBridge,
                 "a configuration access to another function than the LPC bridge");
    fuzz::Expect(board, !interrupts, "a configuration data access with interrupts enabled");
    uint32_t reg = (cf8 & 0xFC) + (a.address - kDataPort);
    if (a.op == sim::Op::In) {
      fuzz::Expect(board, MayRead(reg, a.width), "a read of another bridge register");
      continue;
    }
    uint32_t mirror = MirrorOf(reg, a.width);
    fuzz::Expect(board, mirror != 0, "a write to another bridge register");
    // At once: only restoring 0xCF8 and the interrupt flag may come between.
    size_t j = i + 1;
    while (j < t.size() && ((t[j].op == sim::Op::Out && t[j].address == kAddressPort) ||
                            t[j].op == sim::Op::IrqEnable || t[j].op == sim::Op::IrqDisable)) {
      ++j;
    }
    fuzz::Expect(board, j < t.size() && t[j] == sim::Store(mirror, a.width, a.value),
                 "a configuration write not followed at once by its mirror store");
    // Walk the events in between as usual, then step over the store.
    for (size_t k = i + 1; k < j; ++k) {
      if (t[k].op == sim::Op::Out) {
        cf8 = t[k].value;
      } else {
        interrupts = t[k].op == sim::Op::IrqEnable;
      }
    }
    i = j;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  sim::Board board;
  sim::BoardScope scope(board);
  board.SetLpcIoDecode(in.Take<uint16_t>());
  board.SetLpcIoEnable(in.Take<uint16_t>());
  for (int i = 0; i < 4; ++i) {
    board.SetLpcGenRange(i, in.Take<uint32_t>());
  }
  board.cf8 = in.Take<uint32_t>();
  board.interrupts_enabled = (in.Take<uint8_t>() & 1) != 0;

  for (int n = 0; n < kMaxRequests && !in.Empty(); ++n) {
    uint8_t kind_pick = in.Take<uint8_t>();
    uint32_t kind = in.Take<uint32_t>();
    if ((kind_pick & 0x80) == 0) {
      kind = kKinds[kind_pick % (sizeof kKinds / sizeof kKinds[0])];
    }
    uint8_t base_pick = in.Take<uint8_t>();
    uint16_t base = in.Take<uint16_t>();
    if ((base_pick & 0x80) == 0) {
      base = kBases[base_pick % (sizeof kBases / sizeof kBases[0])];
    }
    uint8_t selector = in.Take<uint8_t>();

    uint32_t cf8 = board.cf8;
    bool interrupts = board.interrupts_enabled;
    board.trace.clear();
    EfiStatus status = ProgramLpcDecode(kind, base, selector);
    if (status == EFI_UNSUPPORTED) {
      fuzz::Expect(board, board.trace.empty(), "an unsupported request makes an access");
    } else {
      CheckAccepted(board, interrupts);
    }
    fuzz::Expect(board, board.cf8 == cf8, "port 0xCF8 does not end as it began");
    fuzz::Expect(board, board.interrupts_enabled == interrupts,
                 "the interrupt flag does not end as it began");
  }
  return 0;
}
