// SPDX-License-Identifier: Apache-2.0
#include "sim/board.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/register_layouts.h"

namespace sim {

namespace {

constexpr uint16_t kConfigAddressPort = 0xCF8;
constexpr uint16_t kConfigDataPort = 0xCFC;
constexpr uint32_t kConfigEnable = regfield::cf8::kEnable.Mask();
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kInterruptLine = 0x3C;

// The shift is 1u << width, except that width 32 takes kAllOnes because a shift by 32 is
// undefined; width 16 gives 0xFFFF. Reads that reach nothing return this all-ones value.
uint32_t WidthMask(int width) {
  return width == 32 ? kAllOnes : (1u << width) - 1;
}

}  // namespace

// Compared byte for byte with the GUID given to PeiLocatePpi.
const std::array<uint8_t, 16> kPcdPpiGuid = {0x58, 0x1C, 0xE8, 0x06, 0xD7, 0x4A, 0xBC, 0x44,
                                             0x83, 0x90, 0xF1, 0x02, 0x65, 0xF7, 0x24, 0x80};

// Builds a little-endian value from width/8 bytes. Offsets wrap at 0x1000, so a 32-bit read at
// 0xFFE takes bytes 0xFFE, 0xFFF, 0x000 and 0x001.
uint32_t PciFunction::Read(uint32_t reg, int width) const {
  uint32_t value = 0;
  for (int i = 0; i < width / 8; ++i) {
    value |= static_cast<uint32_t>(config[(reg + i) & 0xFFF]) << (8 * i);
  }
  return value;
}

void PciFunction::Write(uint32_t reg, int width, uint32_t value) {
  for (int i = 0; i < width / 8; ++i) {
    uint32_t at = (reg + i) & 0xFFF;
    uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
    // Bits set in writable take the new value and the other bits keep the old one. A byte whose
    // mask is 0 is read-only, which is the default for every byte except those MakeWritable
    // opened.
    config[at] = static_cast<uint8_t>((config[at] & ~writable[at]) | (byte & writable[at]));
  }
}

void PciFunction::MakeWritable(uint32_t reg, uint32_t length) {
  // Stops at the end of the 4096-byte space instead of wrapping, unlike Read and Write.
  for (uint32_t i = 0; i < length && reg + i < 4096; ++i) {
    writable[reg + i] = 0xFF;
  }
}

void FatalRecord::AppendMessage(std::string* out) const {
  // Filled in a run at a time straight onto *out (a batch asks this of every stop), then the
  // appended text trimmed.
  std::string& text = *out;
  const size_t start = text.size();
  std::string_view rest(format);
  text.reserve(start + rest.size() + 8 * args.size());
  size_t next = 0;
  // The loop runs while a '%' has a character after it; a lone '%' at the end stays in rest and is
  // appended as text.
  for (size_t at; (at = rest.find('%')) != std::string_view::npos && at + 1 < rest.size();) {
    text.append(rest.substr(0, at));
    if (rest[at + 1] == '%') {
      text += '%';
    } else if (next < args.size()) {
      char number[12];
      char* end =
          std::to_chars(number, number + sizeof number, static_cast<int32_t>(args[next++])).ptr;
      text.append(number, end);
    }
    rest = rest.substr(at + 2);
  }
  text.append(rest);
  // Only the appended part is trimmed of spaces and newlines at both ends; for example "\nInvalid
  // Cpu type.\n" appends "Invalid Cpu type.". If the message is all whitespace, *out is left as it
  // was.
  size_t first = text.find_first_not_of(" \n", start);
  if (first == std::string::npos) {
    text.resize(start);
    return;
  }
  text.resize(text.find_last_not_of(" \n") + 1);
  text.erase(start, first - start);
}

std::string FatalRecord::Message() const {
  std::string text;
  AppendMessage(&text);
  return text;
}

Board::Board() {
  // Every board starts with bus 0 device 31 function 0, whose bytes 0x80 to 0x93 are writable, and
  // bus 0 device 0 function 0.
  PciFunction& lpc = AddFunction(0, 0, 31, 0, 0x8086, 0x2918);
  lpc.MakeWritable(0x80, 4);     // LPC_IO_DECODE, LPC_IO_ENABLE
  lpc.MakeWritable(0x84, 0x10);  // LPC_GEN_RANGE 0..3
  AddFunction(0, 0, 0, 0, 0x8086, 0x29C0);
}

PciFunction& Board::AddFunction(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function,
                                uint16_t vendor, uint16_t device_id) {
  // Any function already at this address is replaced by a fresh zeroed one, which also resets its
  // writable mask.
  PciFunction& f = functions_[FunctionKey{segment, bus, device, function}];
  f = PciFunction{};
  f.config[0] = static_cast<uint8_t>(vendor);
  f.config[1] = static_cast<uint8_t>(vendor >> 8);
  f.config[2] = static_cast<uint8_t>(device_id);
  f.config[3] = static_cast<uint8_t>(device_id >> 8);
  // The interrupt line is read/write scratch for software in every function's header; the
  // interrupt pin above it is read-only.
  f.MakeWritable(kInterruptLine, 1);
  return f;
}

PciFunction* Board::FindFunction(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function) {
  auto it = functions_.find(FunctionKey{segment, bus, device, function});
  return it == functions_.end() ? nullptr : &it->second;
}

PciFunction& Board::AddScratchFunction(uint16_t segment, uint8_t bus, uint8_t device,
                                       uint8_t function) {
  PciFunction& f = AddFunction(segment, bus, device, function, 0x8086, 0xFFF0);
  // Everything from 0x40 to the end is writable; the header below it stays read-only except the
  // interrupt line.
  f.MakeWritable(0x40, 4096 - 0x40);
  return f;
}

void Board::AddConfigWindow(uint32_t base, uint16_t segment, uint32_t buses) {
  // A window covers buses << 20 bytes from base, with 1 MiB per bus; for example, 256 buses span
  // 0x10000000 bytes.
  windows_.push_back(ConfigWindow{base, segment, buses});
}

void Board::AddRam(uint32_t base, uint32_t size) {
  RamRegion region{base, size, std::make_unique<uint8_t[]>(size)};
  std::memset(region.bytes.get(), 0, size);
  ram_.push_back(std::move(region));
}

Board::RamRegion* Board::RegionFor(uint32_t address, uint32_t size) {
  for (RamRegion& region : ram_) {
    // The offset is computed in 64 bits so that offset + size cannot wrap. An address below base
    // is rejected by the first test. The first region holding the whole access wins, and an access
    // that straddles two regions matches neither. For example, with base 0x1000 and size 0x100, a
    // 32-bit access at 0x10FE fails because 0xFE + 4 > 0x100.
    uint64_t offset = static_cast<uint64_t>(address) - region.base;
    if (address >= region.base && offset + size <= region.size) {
      return &region;
    }
  }
  return nullptr;
}

uint8_t* Board::RamPointer(uint32_t address, uint32_t size) {
  RamRegion* region = RegionFor(address, size);
  return region ? region->bytes.get() + (address - region->base) : nullptr;
}

namespace {

// Host pointer to RAM at `address`; a test or tool that pokes outside RAM is a fault of its own.
uint8_t* MustBeRam(Board& board, uint32_t address, uint32_t size) {
  uint8_t* at = board.RamPointer(address, size);
  if (at == nullptr) {
    std::fprintf(stderr, "simulated board: no RAM at 0x%08x\n", address);
    std::abort();
  }
  return at;
}

template <typename T>
void PokeRam(Board& board, uint32_t address, T value) {
  std::memcpy(MustBeRam(board, address, sizeof value), &value, sizeof value);
}

template <typename T>
T PeekRam(Board& board, uint32_t address) {
  T value;
  std::memcpy(&value, MustBeRam(board, address, sizeof value), sizeof value);
  return value;
}

}  // namespace

void Board::Poke8(uint32_t address, uint8_t value) {
  // Poke and Peek touch RAM directly: they skip mirrors, windows and the trace, and they abort
  // outside RAM.
  PokeRam(*this, address, value);
}
void Board::Poke16(uint32_t address, uint16_t value) {
  PokeRam(*this, address, value);
}
void Board::Poke32(uint32_t address, uint32_t value) {
  PokeRam(*this, address, value);
}
uint8_t Board::Peek8(uint32_t address) {
  return PeekRam<uint8_t>(*this, address);
}
uint16_t Board::Peek16(uint32_t address) {
  return PeekRam<uint16_t>(*this, address);
}
uint32_t Board::Peek32(uint32_t address) {
  return PeekRam<uint32_t>(*this, address);
}

void Board::Record(Op op, uint32_t address, int width, uint32_t value) {
  // PortOut and Store trace before acting, while PortIn and Load trace after, so each read's entry
  // carries the value it returned.
  if (tracing) {
    trace.push_back(Access{op, address, width, value});
  }
}

// The function a configuration offset (bus << 20 | device << 15 | function << 12) selects.
PciFunction* Board::FunctionAt(uint16_t segment, uint32_t offset) {
  using namespace regfield::cfg;
  return FindFunction(segment, static_cast<uint8_t>(kBus.Get(offset)), kDevice.Get(offset),
                      kFunction.Get(offset));
}

// --- ports ---

// The function port 0xCF8's bus, device and function fields (bits 23:8) select.
PciFunction* Board::PortFunction() {
  using namespace regfield::cf8;
  return FindFunction(0, static_cast<uint8_t>(kBus.Get(cf8)), kDevice.Get(cf8), kFunction.Get(cf8));
}

uint32_t Board::ConfigPortRead(uint16_t port, int width) {
  if (port == kConfigAddressPort) {
    // Port 0xCF8 reads back only at 32 bits; narrower reads of it see all ones.
    return width == 32 ? cf8 : WidthMask(width);
  }
  // With the enable bit clear, or no function at the selected address, data reads see all ones, as
  // an absent device would give.
  if ((cf8 & kConfigEnable) == 0) {
    return WidthMask(width);
  }
  PciFunction* f = PortFunction();
  if (f == nullptr) {
    return WidthMask(width);
  }
  // The data port's byte lane adds to the register. For example, with register 0x3C, an 8-bit read
  // at 0xCFD reads offset 0x3D.
  return f->Read(regfield::cf8::kRegister.Get(cf8) + (port - kConfigDataPort), width);
}

void Board::ConfigPortWrite(uint16_t port, int width, uint32_t value) {
  if (port == kConfigAddressPort) {
    // Narrow writes to 0xCF8 are dropped. Data writes with the enable bit clear, or to an absent
    // function, are dropped as well.
    if (width == 32) {
      cf8 = value;
    }
    return;
  }
  if ((cf8 & kConfigEnable) == 0) {
    return;
  }
  PciFunction* f = PortFunction();
  if (f != nullptr) {
    f->Write(regfield::cf8::kRegister.Get(cf8) + (port - kConfigDataPort), width, value);
  }
}

static bool IsConfigPort(uint16_t port) {
  return port == kConfigAddressPort || (port >= kConfigDataPort && port <= kConfigDataPort + 3);
}

uint32_t Board::PortIn(uint16_t port, int width) {
  uint32_t value = WidthMask(width);
  if (IsConfigPort(port)) {
    value = ConfigPortRead(port, width);
  } else if ((port == kSioIndexPort || port == kSioDataPort) && width == 8) {
    value = superio.Read(port);
  }
  Record(Op::In, port, width, value);
  return value;
}

void Board::PortOut(uint16_t port, int width, uint32_t value) {
  // Masked before it is traced, so the trace shows exactly the bits that are dispatched.
  value &= WidthMask(width);
  Record(Op::Out, port, width, value);
  if (IsConfigPort(port)) {
    ConfigPortWrite(port, width, value);
  } else if ((port == kSioIndexPort || port == kSioDataPort) && width == 8) {
    superio.Write(port, static_cast<uint8_t>(value));
  }
}

// --- memory ---

MirrorRegister* Board::Mirror(uint32_t address) {
  // The decode and enable mirrors each match one address exactly. The general-range mirror matches
  // four dword-aligned addresses, one per range.
  if (address == kIoDecodeMirror) {
    return &io_decode_mirror;
  }
  if (address == kIoEnableMirror) {
    return &io_enable_mirror;
  }
  if (address >= kGenRangeMirror && address < kGenRangeMirror + 16 && address % 4 == 0) {
    return &gen_range_mirror[(address - kGenRangeMirror) / 4];
  }
  return nullptr;
}

const Board::ConfigWindow* Board::WindowFor(uint32_t address, uint32_t* offset) {
  for (const ConfigWindow& window : windows_) {
    uint64_t at = static_cast<uint64_t>(address) - window.base;
    // The first window whose span contains the address wins, and *offset is set relative to that
    // window's base.
    if (address >= window.base && at < static_cast<uint64_t>(window.buses) << 20) {
      *offset = static_cast<uint32_t>(at);
      return &window;
    }
  }
  return nullptr;
}

uint32_t Board::Load(uint32_t address, int width) {
  uint32_t value = WidthMask(width);
  uint32_t offset = 0;
  if (MirrorRegister* mirror = Mirror(address)) {
    // A mirror that was never stored reads 0, not all ones. A window hit with no function keeps
    // the all-ones value, and a complete miss is counted in unmapped_loads.
    value = mirror->value.value_or(0) & WidthMask(width);
  } else if (const ConfigWindow* window = WindowFor(address, &offset)) {
    PciFunction* f = FunctionAt(window->segment, offset);
    if (f != nullptr) {
      value = f->Read(regfield::cfg::kRegister.Get(offset), width);
    }
  } else if (uint8_t* at = RamPointer(address, width / 8)) {
    value = 0;
    std::memcpy(&value, at, width / 8);
  } else {
    ++unmapped_loads;
  }
  Record(Op::Load, address, width, value);
  return value;
}

void Board::Store(uint32_t address, int width, uint32_t value) {
  value &= WidthMask(width);
  Record(Op::Store, address, width, value);
  uint32_t offset = 0;
  if (MirrorRegister* mirror = Mirror(address)) {
    // A mirror keeps only the last value and width, plus a count of stores, so a test can check
    // how many times it was written.
    mirror->value = value;
    mirror->width = width;
    ++mirror->stores;
  } else if (const ConfigWindow* window = WindowFor(address, &offset)) {
    PciFunction* f = FunctionAt(window->segment, offset);
    if (f != nullptr) {
      f->Write(regfield::cfg::kRegister.Get(offset), width, value);
    }
  } else if (uint8_t* at = RamPointer(address, width / 8)) {
    std::memcpy(at, &value, width / 8);
  } else {
    ++unmapped_stores;
  }
}

void Board::SetInterrupts(bool enabled) {
  Record(enabled ? Op::IrqEnable : Op::IrqDisable, 0, 0, 0);
  interrupts_enabled = enabled;
}

// --- PEI services and PCD ---

void Board::InstallPei(uint32_t idt_base, uint64_t pcie_base, uint32_t segment_table) {
  // Every address hangs below idt_base: the services table is 0x100 below, the PCD PPI 0x80 below
  // and the services pointer 8 below. The word at idt_base - 4 holds the pointer, and the
  // pointer's word holds the table; this is the chain PeiLocatePpi checks. With idt_base 0x10000,
  // 0xFFF8 is stored at 0xFFFC and 0xFF00 at 0xFFF8. Both words must be in RAM, or Poke32 aborts.
  pei.installed = true;
  pei.idt_base = idt_base;
  pei.services_pointer = idt_base - 8;
  pei.services_table = idt_base - 0x100;
  pei.pcd_ppi = idt_base - 0x80;
  pei.pcie_base = pcie_base;
  pei.segment_table = segment_table;
  Poke32(idt_base - 4, pei.services_pointer);
  Poke32(pei.services_pointer, pei.services_table);
}

void Board::RecordFatal(uint32_t host, const char* format, std::vector<uint32_t> args) {
  fatal_stops.push_back(FatalRecord{host, format, std::move(args)});
  // on_fatal receives the record after it has been stored.
  if (on_fatal) {
    on_fatal(fatal_stops.back());
  }
}

// --- the board the backend drives ---

namespace {
Board* current_board = nullptr;
}

Board& CurrentBoard() {
  // Aborts when no BoardScope is active.
  if (current_board == nullptr) {
    std::fprintf(stderr, "simulated board: no board installed\n");
    std::abort();
  }
  return *current_board;
}

// Scopes nest, and each one restores the board that was current before it. They must therefore end
// in the reverse order of their creation.
BoardScope::BoardScope(Board& board) : previous_(current_board) {
  current_board = &board;
}
BoardScope::~BoardScope() {
  current_board = previous_;
}

}  // namespace sim
