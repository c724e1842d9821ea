// SPDX-License-Identifier: Apache-2.0
// The simulated board: a behavioural model of the ports, PCI configuration space, mirror
// registers, Super I/O, RAM, PEI services and PCD that the platform layer's host backend
// drives. It answers as the hardware does and records every access in order.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sim/superio.h"
#include "sim/trace.h"

namespace sim {

// One PCI function: 4 KB of configuration space and a per-byte write mask.
struct PciFunction {
  std::array<uint8_t, 4096> config{};
  std::array<uint8_t, 4096> writable{};  // bit set: that bit of the byte takes writes

  uint32_t Read(uint32_t reg, int width) const;
  void Write(uint32_t reg, int width, uint32_t value);
  // Makes bytes [reg, reg + length) fully writable.
  void MakeWritable(uint32_t reg, uint32_t length);
};

struct FatalRecord {
  uint32_t host = 0;
  std::string format;
  std::vector<uint32_t> args;
  // The format with its %d conversions filled in and the surrounding white space trimmed.
  std::string Message() const;
  // The same text appended to *out.
  void AppendMessage(std::string* out) const;
};

// The PEI services and PCD PPI models behind PeiLocatePpi, PcdPpiGet64 and PcdPpiGetPtr.
struct PeiModel {
  bool installed = false;
  uint32_t idt_base = 0;
  uint16_t idt_limit = 0x7FF;
  uint32_t services_pointer = 0;  // the word below the IDT base: address of the table pointer
  uint32_t services_table = 0;    // what services_pointer designates
  uint32_t pcd_ppi = 0;           // handed out by LocatePpi for the PCD GUID
  uint64_t pcie_base = 0;         // token 9
  uint32_t segment_table = 0;     // token 10

  struct LocateCall {
    uint32_t services_pointer;
    std::array<uint8_t, 16> guid;
    uint32_t instance;
    bool descriptor_null;
  };
  std::vector<LocateCall> locate_calls;
  std::vector<uint32_t> get64_tokens;   // in order
  std::vector<uint32_t> getptr_tokens;  // in order
  std::vector<std::string> errors;      // argument checks that failed

  // A PCD PPI of a caller's own in the platform's place (as a test PEIM reinstalls one): when
  // set, it answers Get64 and GetPtr for every token instead of the model above.
  std::function<uint64_t(uint32_t token)> own_get64;
  std::function<uint32_t(uint32_t token)> own_get_ptr;
};

// The PCD PPI GUID 06E81C58-4AD7-44BC-8390-F10265F72480 in byte order.
extern const std::array<uint8_t, 16> kPcdPpiGuid;

// Where mirror registers live.
constexpr uint32_t kGenRangeMirror = 0xFDEF2730;  // 32-bit, + 4 x index
constexpr uint32_t kIoDecodeMirror = 0xFDEF2770;  // 16-bit
constexpr uint32_t kIoEnableMirror = 0xFDEF2774;  // 16-bit

struct MirrorRegister {
  std::optional<uint32_t> value;  // last value stored, if any
  int width = 0;                  // width of the last store
  int stores = 0;
};

class Board {
 public:
  // The default board: LPC bridge (8086:2918) at 0:31.0 and host bridge (8086:29C0) at 0:0.0
  // with every register zero, a Super I/O on 0x2E/0x2F, interrupts disabled, 0xCF8 zero.
  Board();

  // --- CPU ---
  bool interrupts_enabled = false;
  uint32_t cf8 = 0;

  // --- trace ---
  bool tracing = true;
  std::vector<Access> trace;

  // --- PCI configuration space (segment 0 is reached through the ports too) ---
  PciFunction& AddFunction(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function,
                           uint16_t vendor, uint16_t device_id);
  PciFunction* FindFunction(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function);
  // A function with every byte above the 64-byte header writable, for tests.
  PciFunction& AddScratchFunction(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function);
  PciFunction& Lpc() { return *FindFunction(0, 0, 31, 0); }
  // Memory-mapped configuration window for a segment at base, covering `buses` buses.
  void AddConfigWindow(uint32_t base, uint16_t segment, uint32_t buses = 256);

  // LPC bridge registers, read and set directly (no trace).
  uint16_t LpcIoDecode() { return static_cast<uint16_t>(Lpc().Read(0x80, 16)); }
  uint16_t LpcIoEnable() { return static_cast<uint16_t>(Lpc().Read(0x82, 16)); }
  uint32_t LpcGenRange(int index) { return Lpc().Read(0x84 + 4 * index, 32); }
  void SetLpcIoDecode(uint16_t v) { Lpc().Write(0x80, 16, v); }
  void SetLpcIoEnable(uint16_t v) { Lpc().Write(0x82, 16, v); }
  void SetLpcGenRange(int index, uint32_t v) { Lpc().Write(0x84 + 4 * index, 32, v); }

  // --- mirror registers ---
  MirrorRegister io_decode_mirror, io_enable_mirror;
  std::array<MirrorRegister, 4> gen_range_mirror;

  // --- Super I/O on 0x2E/0x2F ---
  SuperIo superio;

  // --- RAM ---
  // Plain RAM at [base, base + size), zero-filled.
  void AddRam(uint32_t base, uint32_t size);
  // Host pointer to `size` bytes of RAM at `address`, or nullptr when not all of it is RAM.
  uint8_t* RamPointer(uint32_t address, uint32_t size);
  // Untraced RAM accessors for tests and tools.
  void Poke8(uint32_t address, uint8_t value);
  void Poke16(uint32_t address, uint16_t value);
  void Poke32(uint32_t address, uint32_t value);
  uint8_t Peek8(uint32_t address);
  uint16_t Peek16(uint32_t address);
  uint32_t Peek32(uint32_t address);

  // --- PEI services and PCD ---
  PeiModel pei;
  // Places an IDT at idt_base (in RAM, which must exist) with the services pointer below it,
  // a services table and a PCD PPI in the RAM just below that.
  void InstallPei(uint32_t idt_base, uint64_t pcie_base, uint32_t segment_table);

  // --- fatal stops ---
  std::vector<FatalRecord> fatal_stops;
  // Called on every stop; a test can make it fail. The stop comes back afterwards.
  std::function<void(const FatalRecord&)> on_fatal;

  // --- entry points of the backend (traced) ---
  uint32_t PortIn(uint16_t port, int width);
  void PortOut(uint16_t port, int width, uint32_t value);
  uint32_t Load(uint32_t address, int width);
  void Store(uint32_t address, int width, uint32_t value);
  uint32_t Flags() const { return 0x2u | (interrupts_enabled ? 0x200u : 0u); }
  void SetInterrupts(bool enabled);
  void RecordFatal(uint32_t host, const char* format, std::vector<uint32_t> args);

  // Counts of accesses that hit nothing (unmapped memory).
  int unmapped_loads = 0;
  int unmapped_stores = 0;

 private:
  struct RamRegion {
    uint32_t base;
    uint32_t size;
    std::unique_ptr<uint8_t[]> bytes;
  };
  struct ConfigWindow {
    uint32_t base;
    uint16_t segment;
    uint32_t buses;
  };
  using FunctionKey = std::tuple<uint16_t, uint8_t, uint8_t, uint8_t>;

  void Record(Op op, uint32_t address, int width, uint32_t value);
  PciFunction* FunctionAt(uint16_t segment, uint32_t offset);
  PciFunction* PortFunction();
  uint32_t ConfigPortRead(uint16_t port, int width);
  void ConfigPortWrite(uint16_t port, int width, uint32_t value);
  MirrorRegister* Mirror(uint32_t address);
  const ConfigWindow* WindowFor(uint32_t address, uint32_t* offset);
  RamRegion* RegionFor(uint32_t address, uint32_t size);

  std::map<FunctionKey, PciFunction> functions_;
  std::vector<RamRegion> ram_;
  std::vector<ConfigWindow> windows_;
};

// The board the backend drives. Tests and tools install one with BoardScope.
Board& CurrentBoard();

class BoardScope {
 public:
  explicit BoardScope(Board& board);
  ~BoardScope();
  BoardScope(const BoardScope&) = delete;
  BoardScope& operator=(const BoardScope&) = delete;

 private:
  Board* previous_;
};

}  // namespace sim
