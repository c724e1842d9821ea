// SPDX-License-Identifier: Apache-2.0
// The platform layer's calls, routed to the current simulated board.
#include <stdarg.h>

#include <cstring>
#include <utility>

#include "sim/board.h"
#include "sim/override/platform_backend.h"

using sim::CurrentBoard;

// Each port and MMIO call forwards to the board that the innermost BoardScope installed, passing
// the width in bits. Reads narrow the board's 32-bit result to the return type. The board fills
// unmatched reads with ones across the width, so an 8-bit read of nothing gives 0xFF.
uint8_t IoRead8(uint16_t port) {
  return static_cast<uint8_t>(CurrentBoard().PortIn(port, 8));
}
uint16_t IoRead16(uint16_t port) {
  return static_cast<uint16_t>(CurrentBoard().PortIn(port, 16));
}
uint32_t IoRead32(uint16_t port) {
  return CurrentBoard().PortIn(port, 32);
}
void IoWrite8(uint16_t port, uint8_t value) {
  CurrentBoard().PortOut(port, 8, value);
}
void IoWrite16(uint16_t port, uint16_t value) {
  CurrentBoard().PortOut(port, 16, value);
}
void IoWrite32(uint16_t port, uint32_t value) {
  CurrentBoard().PortOut(port, 32, value);
}

// Board::Load and Store try a mirror register first, then a configuration window, then RAM, and
// count the access as unmapped only when all three miss.
uint8_t MmioRead8(uint32_t address) {
  return static_cast<uint8_t>(CurrentBoard().Load(address, 8));
}
uint16_t MmioRead16(uint32_t address) {
  return static_cast<uint16_t>(CurrentBoard().Load(address, 16));
}
uint32_t MmioRead32(uint32_t address) {
  return CurrentBoard().Load(address, 32);
}
void MmioWrite8(uint32_t address, uint8_t value) {
  CurrentBoard().Store(address, 8, value);
}
void MmioWrite16(uint32_t address, uint16_t value) {
  CurrentBoard().Store(address, 16, value);
}
void MmioWrite32(uint32_t address, uint32_t value) {
  CurrentBoard().Store(address, 32, value);
}

uint32_t ReadFlags() {
  return CurrentBoard().Flags();
}
// Each change is traced as IrqDisable or IrqEnable and is also kept in the board's
// interrupts_enabled flag.
void DisableInterrupts() {
  CurrentBoard().SetInterrupts(false);
}
void EnableInterrupts() {
  CurrentBoard().SetInterrupts(true);
}

// The model's 32-bit IDT base is split into two 16-bit halves. For example, base 0x00123400 gives
// BaseLow 0x3400 and BaseHigh 0x0012.
void ReadIdtr(IdtrImage* image) {
  const sim::PeiModel& pei = CurrentBoard().pei;
  image->Limit = pei.idt_limit;
  image->BaseLow = static_cast<uint16_t>(pei.idt_base);
  image->BaseHigh = static_cast<uint16_t>(pei.idt_base >> 16);
}

EfiStatus PeiLocatePpi(uint32_t services_pointer, const EfiGuid* guid, uint32_t instance,
                       void** descriptor, uint32_t* ppi) {
  sim::Board& board = CurrentBoard();
  sim::PeiModel& pei = board.pei;
  // Every call is logged before any check, including calls that fail; the last field records
  // whether descriptor was null.
  sim::PeiModel::LocateCall call{services_pointer, {}, instance, descriptor == nullptr};
  std::memcpy(call.guid.data(), guid->Bytes, 16);
  pei.locate_calls.push_back(call);
  // The lookup succeeds only after InstallPei, and only when the pointer passed is the one
  // InstallPei stored and the word it points to still holds the services table address. A test
  // that overwrites either of these gets EFI_INVALID_PARAMETER.
  if (!pei.installed || services_pointer != pei.services_pointer ||
      board.Peek32(services_pointer) != pei.services_table) {
    pei.errors.push_back("LocatePpi: services pointer does not lead to the services table");
    return EFI_INVALID_PARAMETER;
  }
  // An unexpected instance or descriptor is only logged as an error; the lookup still goes on.
  if (instance != 0 || descriptor != nullptr) {
    pei.errors.push_back("LocatePpi: instance or descriptor not as expected");
  }
  // Any GUID other than the PCD PPI's returns EFI_NOT_FOUND and leaves *ppi untouched.
  if (call.guid != sim::kPcdPpiGuid) {
    return EFI_NOT_FOUND;
  }
  *ppi = pei.pcd_ppi;
  return EFI_SUCCESS;
}

uint64_t PcdPpiGet64(uint32_t ppi, uint32_t token) {
  sim::PeiModel& pei = CurrentBoard().pei;
  pei.get64_tokens.push_back(token);
  // A test-supplied handler replaces every check, but the token has already been logged.
  if (pei.own_get64) {
    return pei.own_get64(token);
  }
  // Only the PPI address InstallPei chose, with this one token, is answered. Anything else is
  // logged as an error and answered with 0.
  if (ppi != pei.pcd_ppi || token != 9) {
    pei.errors.push_back("Get64: unexpected PPI or token " + std::to_string(token));
    return 0;
  }
  return pei.pcie_base;
}

uint32_t PcdPpiGetPtr(uint32_t ppi, uint32_t token) {
  sim::PeiModel& pei = CurrentBoard().pei;
  pei.getptr_tokens.push_back(token);
  if (pei.own_get_ptr) {
    return pei.own_get_ptr(token);
  }
  if (ppi != pei.pcd_ppi || token != 10) {
    pei.errors.push_back("GetPtr: unexpected PPI or token " + std::to_string(token));
    return 0;
  }
  return pei.segment_table;
}

void FatalStop(uint32_t host, const char* format, ...) {
  // Every conversion in the messages takes one 32-bit integer.
  std::vector<uint32_t> args;
  va_list list;
  va_start(list, format);
  // Arguments are pulled one per conversion by walking the format. "%%" takes none, and a '%' at
  // the very end takes none. For example, the invalid-device message with three %d collects its
  // three values in order, and FatalRecord formats them later.
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] != '\0') {
      if (p[1] != '%') {
        args.push_back(va_arg(list, uint32_t));
      }
      // Skips the conversion character, so the second '%' of "%%" is not taken as the start of
      // another conversion.
      ++p;
    }
  }
  va_end(list);
  // The stop is only recorded, and control returns to the caller.
  CurrentBoard().RecordFatal(host, format, std::move(args));
}
