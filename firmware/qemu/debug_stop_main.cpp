// The debug test image's harness: one CSR request that the module must refuse (box type 25),
// made through RegisterAccessTable on a host block whose socket 0 is present, so that the
// debug image's fatal stop reports the invalid box type. The stop does not return; the
// CTest check reads the debug console and then ends the machine.
#include <stdint.h>

#include "debugcon.h"
#include "memory_map.h"
#include "platform/platform.h"
#include "regaccess/access_table.h"
#include "regaccess/host_block.h"
#include "regaccess/records.h"

namespace {

constexpr uint16_t PIC_MASTER_DATA = 0x21;
constexpr uint16_t PIC_SLAVE_DATA = 0xA1;
constexpr uint32_t INVALID_BOX_TYPE = 25;

}  // namespace

extern "C" void HarnessMain(uint32_t multiboot_magic, uint32_t multiboot_info) {
  (void)multiboot_magic;
  (void)multiboot_info;
  IoWrite8(PIC_MASTER_DATA, 0xFF);
  IoWrite8(PIC_SLAVE_DATA, 0xFF);

  // Socket 0 present, so that the bus lookup passes the socket test and stops on the box type.
  uint32_t topology = HARNESS_HOST_BLOCK + HOST_CSR_TOPOLOGY;
  MmioWrite32(topology + TOPOLOGY_SOCKET_PRESENT_MAP, 1);
  MmioWrite32(topology + TOPOLOGY_FPGA_PRESENT_MAP, 0);
  MmioWrite8(HARNESS_HOST_BLOCK + HOST_XLAT_CACHE_ENABLE, 0);

  ReportDecimal("debug stop", "box type", INVALID_BOX_TYPE);
  CsrAddress record = {MakeCsrOffset(INVALID_BOX_TYPE, 0, 2, 0), 0, 0, 0, 0, HARNESS_HOST_BLOCK};
  uint32_t address = 0;
  RegisterAccessTable.GetAddress[ADDR_CSR](0, 0, &record, &address);
  // Only a debugger that clears the stop's flag gets here.
  ReportHex("debug stop", "returned address", address);
  ExitEmulator(1);
}

// No IDT is loaded here; the stubs in start.S still need their handler.
extern "C" void HarnessException(const uint32_t* frame) {
  ReportDecimal("exception", "vector", frame[0]);
  ExitEmulator(2);
}
