// SPDX-License-Identifier: Apache-2.0
#include "startup/entry.h"

#include "platform/platform.h"
#include "startup/board_tables.h"
#include "startup/lpc_decode.h"

namespace {

void RunSioScript(const SioScriptEntry* script, size_t length) {
  for (size_t row = 0; row < length; ++row) {
    const SioScriptEntry& step = script[row];
    uint8_t value = step.OrValue;
    // Mask 0 writes OrValue blindly; otherwise read-modify-write, e.g. mask 0xBF on a read of 0x4C
    // writes 0x0C.
    if (step.AndMask != 0) {
      value = static_cast<uint8_t>((IoRead8(step.Port) & step.AndMask) | step.OrValue);
    }
    // Rows run strictly in order, since each index write must precede its data access.
    IoWrite8(step.Port, value);
  }
}

}  // namespace

extern "C" EfiStatus EARLYIO_API EarlyIoInitEntry(const void* FileHandle,
                                                  const void* const* PeiServices) {
  (void)FileHandle;
  (void)PeiServices;
  // A window that cannot be opened does not stop the others or the script.
  for (const LpcDecodeRequest& request : LpcDecodeRequestTable) {
    (void)ProgramLpcDecode(request.DeviceKind, request.Base, request.Selector);
  }
  // The script runs after every window attempt, even when opening 0x2E/0x2F failed.
  RunSioScript(SioInitScript, SIO_INIT_SCRIPT_LENGTH);
  return EFI_SUCCESS;
}
