// SPDX-License-Identifier: Apache-2.0
/* Register-access calls through RegisterAccessTable with a host block of the test's own, whose
 * fields are placed by the host block's published layout. Each value is checked against the
 * test's own port reads or against the host bridge's PCIEXBAR. */
#include <stddef.h>

#include "config_port.h"
#include "earlyio/register_access.h"
#include "port_io.h"
#include "report.h"
#include "rounds.h"

/* Host block fields (offsets from its start) and EarlyIoCsrTopology fields (from the topology's).
 */
#define HOST_SEGMENT_BASE_HIGH 0x1B614u
#define HOST_SEGMENT_BASE_LOW 0x1B61Cu
#define HOST_CSR_TOPOLOGY 0x1B640u
#define HOST_XLAT_CACHE_KEY 0x4840Cu
#define HOST_XLAT_CACHE_LOCATION 0x48410u
#define HOST_XLAT_CACHE_BASE 0x48414u
#define HOST_XLAT_CACHE_ENABLE 0x48418u
#define HOST_BLOCK_BYTES (HOST_XLAT_CACHE_ENABLE + 1)
#define TOPOLOGY_SOCKET_PRESENT_MAP 0x18u
#define TOPOLOGY_INSTANCE_GROUP_SIZE 0x26u

#define LPC_IO_ENABLE 0x82u
#define INTERRUPT_LINE 0x3Cu /* with the read-only interrupt pin above it */
#define HEADER_WORDS 16u

/* The host bridge's id as a CSR: box IIO PCIe/DMI, instance 0, functional block 0, 32-bit,
 * register 0, socket 0 (stack bus 0: 00:00.0). */
#define CSR_HOST_BRIDGE_ID EarlyIoMakeCsrOffset(EARLYIO_BOX_IIO_PCIE_DMI, 0, 2, 0)

/* Socket 0 present with its stacks on bus 0, segment 0 at the PCIEXBAR base, CPU type 0, the
 * translation cache enabled and empty. */
static void FillHostBlock(uint32_t host, uint32_t pcie_base) {
  for (uint32_t offset = 0; offset < HOST_BLOCK_BYTES; offset += 4) {
    Store32(host + offset, 0);
  }
  Store32(host + HOST_SEGMENT_BASE_LOW, pcie_base);
  Store32(host + HOST_SEGMENT_BASE_HIGH, 0);
  Store32(host + HOST_CSR_TOPOLOGY + TOPOLOGY_SOCKET_PRESENT_MAP, 1);
  Store8(host + HOST_CSR_TOPOLOGY + TOPOLOGY_INSTANCE_GROUP_SIZE, 1);
  Store32(host + HOST_XLAT_CACHE_KEY, 0xFFFFFFFFu);
  Store32(host + HOST_XLAT_CACHE_LOCATION, 0xFFFFFFFFu);
  Store32(host + HOST_XLAT_CACHE_BASE, 0xFFFFFFFFu);
  Store8(host + HOST_XLAT_CACHE_ENABLE, 1);
}

static EarlyIoPcieAddress PcieRecord(uint32_t offset, uint32_t width, uint16_t count,
                                     uint32_t host) {
  EarlyIoPcieAddress record = {offset, 0, count, width << EARLYIO_ATTRIBUTE_WIDTH_SHIFT, host};
  return record;
}

static void PcieReads(uint32_t host, uint32_t pcie_base) {
  EarlyIoPcieAddress record =
      PcieRecord(CONFIG_LPC_BRIDGE | LPC_IO_ENABLE, EARLYIO_WIDTH_UINT16, 0, host);
  uint32_t address = 0;
  ReportCheck("host pcie get address status",
              RegisterAccessTable.GetAddress[EARLYIO_ADDR_PCIE](0, 0, &record, &address),
              EARLYIO_SUCCESS);
  ReportCheck("host pcie get address lpc 0x82", address,
              pcie_base + (CONFIG_LPC_BRIDGE | LPC_IO_ENABLE));

  uint16_t enable = 0;
  ReportCheck("host pcie read status",
              RegisterAccessTable.Read[EARLYIO_ADDR_PCIE](&record, &enable), EARLYIO_SUCCESS);
  ReportCheck("host pcie read lpc 0x82", enable, ConfigRead16(CONFIG_LPC_BRIDGE | LPC_IO_ENABLE));

  record = PcieRecord(CONFIG_HOST_BRIDGE, EARLYIO_WIDTH_UINT32, 0, host);
  uint32_t id = 0;
  RegisterAccessTable.Read[EARLYIO_ADDR_PCIE](&record, &id);
  ReportCheck("host pcie read host bridge id", id, ConfigRead32(CONFIG_HOST_BRIDGE));
}

static void CsrReads(uint32_t host, uint32_t pcie_base) {
  EarlyIoCsrAddress record = {CSR_HOST_BRIDGE_ID, 0, 0, 0, 0, host};
  uint32_t address = 0;
  ReportCheck("csr get address status",
              RegisterAccessTable.GetAddress[EARLYIO_ADDR_CSR](0, 0, &record, &address),
              EARLYIO_SUCCESS);
  ReportCheck("csr get address host bridge id", address, pcie_base);

  for (int round = 0; round < 2; ++round) {
    EarlyIoCsrAddress read = {CSR_HOST_BRIDGE_ID, 0, 0, 0, 0, host};
    uint32_t id = 0;
    ReportCheck(round == 0 ? "csr read status" : "csr read again status",
                RegisterAccessTable.Read[EARLYIO_ADDR_CSR](&read, &id), EARLYIO_SUCCESS);
    ReportCheck(round == 0 ? "csr read host bridge id" : "csr read again host bridge id", id,
                ConfigRead32(CONFIG_HOST_BRIDGE));
    ReportCheck(round == 0 ? "csr read width bits" : "csr read again width bits",
                read.Attribute >> EARLYIO_ATTRIBUTE_WIDTH_SHIFT & EARLYIO_ATTRIBUTE_WIDTH_MASK,
                EARLYIO_WIDTH_UINT32);
  }
  ReportCheck("csr cache base", Load32(host + HOST_XLAT_CACHE_BASE), pcie_base);
}

static void BlockRead(uint32_t host) {
  uint32_t words[HEADER_WORDS];
  for (uint32_t i = 0; i < HEADER_WORDS; ++i) {
    words[i] = 0xDEADBEEFu;
  }
  EarlyIoPcieAddress record =
      PcieRecord(CONFIG_LPC_BRIDGE, EARLYIO_WIDTH_UINT32, HEADER_WORDS, host);
  ReportCheck("block read status",
              RegisterAccessTable.Read[EARLYIO_ADDR_PCIE_BLOCK](&record, words), EARLYIO_SUCCESS);
  uint32_t differ = 0;
  for (uint32_t i = 0; i < HEADER_WORDS; ++i) {
    if (words[i] != ConfigRead32(CONFIG_LPC_BRIDGE | 4 * i)) {
      ++differ;
    }
  }
  ReportCheck("block read lpc header words unlike port reads", differ, 0);
  ReportCheck("block read lpc header word 0", words[0], ConfigRead32(CONFIG_LPC_BRIDGE));
}

/* A 16-bit modify of the LPC bridge's interrupt line (scratch for software) with the read-only
 * pin above it: the line starts at 0x5A, so both the mask's and the data's bits show. The line
 * is put back afterwards. */
static void Modify(uint32_t host) {
  uint32_t line = CONFIG_LPC_BRIDGE | INTERRUPT_LINE;
  uint16_t before = ConfigRead16(line);
  ConfigWrite16(line, (uint16_t)((before & 0xFF00u) | 0x5Au));
  static const uint8_t and_mask[2] = {0x0F, 0xFF};
  static const uint8_t or_data[2] = {0xA0, 0x00};
  EarlyIoPcieAddress record = PcieRecord(line, EARLYIO_WIDTH_UINT16, 0, host);
  ReportCheck("modify status",
              RegisterAccessTable.Modify[EARLYIO_ADDR_PCIE](&record, and_mask, or_data),
              EARLYIO_SUCCESS);
  ReportCheck("modify lpc interrupt line and pin", ConfigRead16(line),
              (uint32_t)((before & 0xFF00u) | 0xAAu));
  ConfigWrite16(line, before);
}

void RunHostBlockRound(PeiServicesPointer services, uint32_t pcie_base) {
  uint32_t pages = (HOST_BLOCK_BYTES + PAGE_SIZE - 1) / PAGE_SIZE;
  uint64_t memory = 0;
  EarlyIoStatus status =
      (*services)->AllocatePages(services, MEMORY_BOOT_SERVICES_DATA, pages, &memory);
  ReportCheck("host block allocate pages status", status, EARLYIO_SUCCESS);
  ReportTruth("host block below 4 GiB", memory != 0 && memory + pages * PAGE_SIZE <= 1ull << 32);
  if (status != EARLYIO_SUCCESS || memory == 0 || memory + pages * PAGE_SIZE > 1ull << 32) {
    return;
  }
  uint32_t host = (uint32_t)memory;
  ReportInfo("host block", host);
  FillHostBlock(host, pcie_base);
  PcieReads(host, pcie_base);
  CsrReads(host, pcie_base);
  BlockRead(host);
  Modify(host);
}
