// Box types and the bus, device and function lookups of CSR translation.
#pragma once

#include <stdint.h>

enum BoxType : uint8_t {
  BOX_CHA0 = 0,
  BOX_CHA1 = 1,
  BOX_CHA2 = 2,
  BOX_CHABC = 3,
  BOX_PCU = 4,
  BOX_VCU = 5,
  BOX_M2MEM = 6,
  BOX_TYPE7 = 7,
  BOX_TYPE8 = 8,
  BOX_KTI = 9,
  BOX_TYPE10 = 10,
  BOX_TYPE11 = 11,
  BOX_TYPE12 = 12,
  BOX_IIO_PCIE_DMI = 13,
  BOX_IIO_PCIE = 14,
  BOX_IIO_PCIE_NTB = 15,
  BOX_IIO_CB = 16,
  BOX_IIO_VTD = 17,
  BOX_IIO_DFX = 18,
  BOX_UBOX = 19,
  BOX_FPGA = 20,
  BOX_TYPE_COUNT = 21,
};

// `host` is the host block address (handed to FatalStop only); `topology` the address of its
// CsrTopology. Each lookup returns its number, or what the rules give after a fatal stop that
// came back.
uint32_t LookupBoxBus(uint32_t host, uint8_t socket_id, uint8_t box_type, uint8_t box_instance,
                      uint8_t functional_block, uint32_t topology);
uint32_t LookupBoxDevice(uint32_t host, uint8_t box_type, uint8_t box_instance,
                         uint8_t functional_block, uint32_t topology);
uint32_t LookupBoxFunction(uint32_t host, uint8_t box_type, uint8_t box_instance,
                           uint8_t functional_block, uint32_t topology);

constexpr uint32_t BOX_FUNCTION_COLUMNS = 8;
// The CPU type 0 plane: row = box type, column = functional block (or instance in its group).
extern const uint8_t BoxFunctionTable[BOX_TYPE_COUNT][BOX_FUNCTION_COLUMNS];
constexpr uint32_t BOX12_DEVICE_COUNT = 5;
extern const uint8_t Box12DeviceTable[BOX12_DEVICE_COUNT];
