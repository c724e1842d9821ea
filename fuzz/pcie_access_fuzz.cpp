// SPDX-License-Identifier: Apache-2.0
// PCI Express single accesses, block transfers and modifies with arbitrary records, width
// codes, counts, buffer alignments and segment bases. Each operation's trace must be the
// get-address operation's own trace (the segment base resolution) followed by:
//  - for a rejected block transfer, nothing: no register is touched;
//  - otherwise exactly the register accesses its width and count call for, at the addresses
//    the strides give, with the values that land in or come from the caller's buffer.
// The caller's buffer is exactly as large as the request needs (the sanitizers catch any
// access past it) and the bytes before it must stay as they were.
#include <stdint.h>

#include <algorithm>
#include <new>
#include <vector>

#include "fuzz_support.h"
#include "regaccess/access_ops.h"
#include "regaccess/access_table.h"
#include "regaccess/host_block.h"
#include "regaccess/records.h"

namespace {

constexpr uint32_t kHost = 0x10000000;
constexpr uint32_t kIdtBase = 0x00200000;
constexpr uint32_t kSegmentTable = 0x00300000;  // the PCD-provided table
constexpr uint32_t kSegmentTableEntries = 4;
constexpr uint32_t kRegisters = 0x80000000;  // plain RAM with a pattern, for the seeds' bases
constexpr uint32_t kRegisterBytes = 0x2000;
constexpr int kMaxOperations = 4;
constexpr uint8_t kCanary = 0xCC;

enum Operation : uint8_t { OP_READ, OP_WRITE, OP_BLOCK_READ, OP_BLOCK_WRITE, OP_MODIFY, OP_COUNT };
constexpr uint8_t OP_NO_HOST = 0x80;      // the record names no host block
constexpr uint8_t OP_NULL_BUFFER = 0x40;  // block transfers: a null buffer
constexpr uint8_t OP_NULL_AND = 0x20;     // modify: no AND mask
constexpr uint8_t OP_NULL_OR = 0x10;      // modify: no OR data
constexpr uint8_t OP_FULL_COUNT = 0x08;   // block transfers: Count as given, else below 64
constexpr uint16_t kSmallCount = 64;      // keeps most runs short

constexpr uint32_t kFifoKind = 1;
constexpr uint32_t kFillKind = 2;

// Bytes a single copy moves: 1, 2 and 4 for codes 0 to 2, 8 for every other code.
uint32_t CopyBytes(uint32_t width) {
  return width < 3 ? 1u << width : 8u;
}

// The register accesses of one copy of `width` (a code) at `address`, reading values from
// `from` for a store; a load's values come from the trace.
void AppendCopy(std::vector<sim::Access>* out, sim::Op op, uint32_t width, uint32_t address,
                const uint8_t* from) {
  auto value = [&](uint32_t at, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; from != nullptr && i < bytes; ++i) {
      v |= static_cast<uint32_t>(from[at + i]) << (8 * i);
    }
    return v;
  };
  if (width < 3) {
    out->push_back({op, address, 8 << width, value(0, 1u << width)});
  } else {
    out->push_back({op, address, 32, value(0, 4)});
    out->push_back({op, address + 4, 32, value(4, 4)});
  }
}

// Compares an operation's register accesses with the expected ones: op, address and width
// always, the value for stores. Returns the loads' values in order.
void ExpectAccesses(const sim::Board& board, size_t from, const std::vector<sim::Access>& expected,
                    std::vector<uint32_t>* loaded) {
  fuzz::Expect(board, board.trace.size() - from == expected.size(),
               "the register accesses are exactly those the width and count call for");
  for (size_t i = 0; i < expected.size(); ++i) {
    const sim::Access& got = board.trace[from + i];
    const sim::Access& want = expected[i];
    fuzz::Expect(board, got.op == want.op && got.address == want.address && got.width == want.width,
                 "a register access at another address, width or order than the strides give");
    if (want.op == sim::Op::Store) {
      fuzz::Expect(board, got.value == want.value, "a store of another value than the buffer's");
    } else if (loaded != nullptr) {
      loaded->push_back(got.value);
    }
  }
}

// Bytes of a little-endian value list as a copy of `width` leaves them in a buffer element.
void PutLoaded(uint8_t* element, uint32_t width, const uint32_t* values) {
  if (width < 3) {
    for (uint32_t i = 0; i < (1u << width); ++i) {
      element[i] = static_cast<uint8_t>(values[0] >> (8 * i));
    }
  } else {
    for (uint32_t i = 0; i < 8; ++i) {
      element[i] = static_cast<uint8_t>(values[i / 4] >> (8 * (i % 4)));
    }
  }
}

// A caller's buffer of exactly `size` bytes at `misalignment` past an 8-byte boundary: the
// allocation ends where the buffer ends, so AddressSanitizer catches any access past it, and
// the bytes before it are a canary.
struct Buffer {
  uint8_t* block = nullptr;
  uint8_t* data = nullptr;
  uint32_t misalignment = 0;
  uint32_t size = 0;

  Buffer(uint32_t bytes, uint32_t offset) : misalignment(offset), size(bytes) {
    block = static_cast<uint8_t*>(::operator new (offset + bytes, std::align_val_t{8}));
    std::memset(block, kCanary, offset);
    data = block + offset;
  }
  ~Buffer() { ::operator delete (block, std::align_val_t{8}); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  bool CanaryIntact() const {
    for (uint32_t i = 0; i < misalignment; ++i) {
      if (block[i] != kCanary) {
        return false;
      }
    }
    return true;
  }
};

void Fill(fuzz::Input& in, uint8_t* bytes, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    bytes[i] = in.Take<uint8_t>();
  }
}

struct Resolution {
  uint32_t address;
  std::vector<sim::Access> trace;
};

// The get-address operation's result and accesses for the record, from the table's slot.
Resolution Resolve(sim::Board& board, PcieAddress* record) {
  board.trace.clear();
  Resolution r{0, {}};
  RegisterAccessTable.GetAddress[ADDR_PCIE](0, 0, record, &r.address);
  r.trace = board.trace;
  board.trace.clear();
  return r;
}

void ExpectResolution(const sim::Board& board, size_t at, const Resolution& r) {
  fuzz::Expect(board, board.trace.size() >= at + r.trace.size(),
               "the operation resolves the address as get-address does");
  for (size_t i = 0; i < r.trace.size(); ++i) {
    fuzz::Expect(board, board.trace[at + i] == r.trace[i],
                 "the operation resolves the address as get-address does");
  }
}

// The block check, written out: element size 1 << (width & 3); a FIFO counts as one element.
EfiStatus ExpectedBlockStatus(uint32_t count, uint32_t width, uint32_t address,
                              const void* buffer) {
  if (buffer == nullptr || width >= WIDTH_MAXIMUM) {
    return EFI_INVALID_PARAMETER;
  }
  uint64_t size = 1u << (width & 3);
  uint64_t elements = (width >> 2) == kFifoKind ? 1 : count;
  if (address % size != 0 || address + elements * size > (uint64_t{1} << 32)) {
    return EFI_UNSUPPORTED;
  }
  if (reinterpret_cast<uintptr_t>(buffer) % (size < 4 ? size : 4) != 0) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

void RunSingle(sim::Board& board, fuzz::Input& in, PcieAddress* record, bool write,
               uint32_t misalignment) {
  uint32_t width = AttributeWidth(record->Attribute);
  Resolution r = Resolve(board, record);
  Buffer buffer(CopyBytes(width), misalignment);
  Fill(in, buffer.data, buffer.size);
  std::vector<uint8_t> given(buffer.data, buffer.data + buffer.size);
  EfiStatus status = write ? RegisterAccessTable.Write[ADDR_PCIE](record, buffer.data)
                           : RegisterAccessTable.Read[ADDR_PCIE](record, buffer.data);
  fuzz::Expect(board, status == EFI_SUCCESS, "a single access returns success");
  ExpectResolution(board, 0, r);
  std::vector<sim::Access> expected;
  AppendCopy(&expected, write ? sim::Op::Store : sim::Op::Load, width, r.address, given.data());
  std::vector<uint32_t> loaded;
  ExpectAccesses(board, r.trace.size(), expected, &loaded);
  if (!write) {
    std::vector<uint8_t> want(buffer.size);
    PutLoaded(want.data(), width, loaded.data());
    fuzz::Expect(board, std::memcmp(want.data(), buffer.data, buffer.size) == 0,
                 "a single read leaves the register's bytes in the buffer");
  }
  fuzz::Expect(board, buffer.CanaryIntact(), "a write before the caller's buffer");
}

void RunBlock(sim::Board& board, fuzz::Input& in, PcieAddress* record, bool write,
              uint32_t misalignment, bool null_buffer) {
  uint32_t width = AttributeWidth(record->Attribute);
  uint32_t count = record->Count;
  Resolution r = Resolve(board, record);
  uint32_t element = 1u << (width & 3);
  uint32_t kind = width >> 2;
  uint32_t address_stride = kind == kFifoKind ? 0 : element;
  uint32_t buffer_stride = kind == kFillKind ? 0 : element;

  // The size the request needs if accepted; the check runs on the pointer it will get.
  uint32_t needed = count == 0 ? 0 : (count - 1) * buffer_stride + element;
  Buffer probe(0, misalignment);
  EfiStatus expected_status =
      ExpectedBlockStatus(count, width, r.address, null_buffer ? nullptr : probe.data);
  Buffer buffer(expected_status == EFI_SUCCESS ? needed : 0, misalignment);
  Fill(in, buffer.data, buffer.size);
  std::vector<uint8_t> given(buffer.data, buffer.data + buffer.size);
  void* pointer = null_buffer ? nullptr : buffer.data;
  EfiStatus status = write ? RegisterAccessTable.Write[ADDR_PCIE_BLOCK](record, pointer)
                           : RegisterAccessTable.Read[ADDR_PCIE_BLOCK](record, pointer);
  fuzz::Expect(board, status == expected_status, "the block check's status");
  ExpectResolution(board, 0, r);
  std::vector<sim::Access> expected;
  if (status == EFI_SUCCESS) {
    for (uint32_t i = 0; i < count; ++i) {
      AppendCopy(&expected, write ? sim::Op::Store : sim::Op::Load, width & 3,
                 r.address + i * address_stride, given.data() + i * buffer_stride);
    }
  }
  std::vector<uint32_t> loaded;
  ExpectAccesses(board, r.trace.size(), expected, &loaded);
  if (!write && status == EFI_SUCCESS && count != 0) {
    // Each element holds what its last copy loaded.
    std::vector<uint8_t> want(buffer.size);
    uint32_t per_copy = (width & 3) == 3 ? 2 : 1;
    for (uint32_t i = 0; i < count; ++i) {
      PutLoaded(want.data() + i * buffer_stride, width & 3, loaded.data() + i * per_copy);
    }
    fuzz::Expect(board, std::memcmp(want.data(), buffer.data, buffer.size) == 0,
                 "a block read leaves each element's bytes at its buffer position");
  }
  fuzz::Expect(board, buffer.CanaryIntact(), "a write before the caller's buffer");
}

void RunModify(sim::Board& board, fuzz::Input& in, PcieAddress* record, uint8_t op) {
  uint32_t width = AttributeWidth(record->Attribute);
  uint32_t bytes = CopyBytes(width);  // codes 4 to 15 merge and move 8 bytes
  Resolution r = Resolve(board, record);
  Buffer and_mask((op & OP_NULL_AND) != 0 ? 0 : bytes, 0);
  Buffer or_data((op & OP_NULL_OR) != 0 ? 0 : bytes, 0);
  Fill(in, and_mask.data, and_mask.size);
  Fill(in, or_data.data, or_data.size);
  EfiStatus status = RegisterAccessTable.Modify[ADDR_PCIE](
      record, (op & OP_NULL_AND) != 0 ? nullptr : and_mask.data,
      (op & OP_NULL_OR) != 0 ? nullptr : or_data.data);
  fuzz::Expect(board, status == EFI_SUCCESS, "a modify returns success");
  ExpectResolution(board, 0, r);
  std::vector<sim::Access> reads;
  AppendCopy(&reads, sim::Op::Load, width, r.address, nullptr);
  std::vector<uint32_t> loaded;
  // The read, then the second resolution, then the write.
  std::vector<sim::Access> read_part(
      board.trace.begin() + r.trace.size(),
      board.trace.begin() + std::min(board.trace.size(), r.trace.size() + reads.size()));
  fuzz::Expect(board, read_part.size() == reads.size(), "a modify reads the register first");
  for (size_t i = 0; i < reads.size(); ++i) {
    fuzz::Expect(board,
                 read_part[i].op == sim::Op::Load && read_part[i].address == reads[i].address &&
                     read_part[i].width == reads[i].width,
                 "a modify reads the register at its width");
    loaded.push_back(read_part[i].value);
  }
  uint8_t value[8] = {};
  PutLoaded(value, width, loaded.data());
  for (uint32_t i = 0; i < bytes; ++i) {
    uint8_t a = (op & OP_NULL_AND) != 0 ? 0xFF : and_mask.data[i];
    uint8_t o = (op & OP_NULL_OR) != 0 ? 0 : or_data.data[i];
    value[i] = static_cast<uint8_t>((value[i] & a) | o);
  }
  size_t second = r.trace.size() + reads.size();
  ExpectResolution(board, second, r);
  std::vector<sim::Access> writes;
  AppendCopy(&writes, sim::Op::Store, width, r.address, value);
  ExpectAccesses(board, second + r.trace.size(), writes, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  sim::Board board;
  sim::BoardScope scope(board);
  board.AddRam(kHost + HOST_SEGMENT_BASE_HIGH, 16);
  board.AddRam(kIdtBase - 0x1000, 0x2000);
  board.AddRam(kSegmentTable, 16 + 16 * kSegmentTableEntries);
  board.AddRam(kRegisters, kRegisterBytes);
  uint8_t* registers = board.RamPointer(kRegisters, kRegisterBytes);
  for (uint32_t i = 0; i < kRegisterBytes; ++i) {
    registers[i] = static_cast<uint8_t>((i * 0x9Du) >> 3 ^ i);
  }
  for (uint32_t s = 0; s < HOST_SEGMENT_COUNT; ++s) {
    board.Poke32(kHost + HOST_SEGMENT_BASE_HIGH + 4 * s, in.Take<uint32_t>());
    board.Poke32(kHost + HOST_SEGMENT_BASE_LOW + 4 * s, in.Take<uint32_t>());
  }
  board.InstallPei(kIdtBase, in.Take<uint64_t>(), kSegmentTable);
  board.Poke32(kSegmentTable + 4, in.Take<uint32_t>() & 0x7F);  // Length
  for (uint32_t e = 0; e < kSegmentTableEntries; ++e) {
    board.Poke32(kSegmentTable + 16 + 16 * e, in.Take<uint32_t>());
    board.Poke32(kSegmentTable + 20 + 16 * e, in.Take<uint32_t>());
  }

  for (int n = 0; n < kMaxOperations && !in.Empty(); ++n) {
    uint8_t op = in.Take<uint8_t>();
    uint32_t misalignment = in.Take<uint8_t>() & 7;
    PcieAddress record{};
    record.Offset = in.Take<uint32_t>();
    record.Segment = in.Take<uint16_t>();
    record.Count = in.Take<uint16_t>();
    if ((op & OP_FULL_COUNT) == 0) {
      record.Count %= kSmallCount;
    }
    record.Attribute = in.Take<uint32_t>();
    record.Host = (op & OP_NO_HOST) != 0 ? 0 : kHost;
    const PcieAddress before = record;
    switch ((op & 0x07) % OP_COUNT) {
      case OP_READ:
      case OP_WRITE:
        RunSingle(board, in, &record, (op & 0x07) % OP_COUNT == OP_WRITE, misalignment);
        break;
      case OP_BLOCK_READ:
      case OP_BLOCK_WRITE:
        RunBlock(board, in, &record, (op & 0x07) % OP_COUNT == OP_BLOCK_WRITE, misalignment,
                 (op & OP_NULL_BUFFER) != 0);
        break;
      default:
        RunModify(board, in, &record, op);
        break;
    }
    fuzz::Expect(board, std::memcmp(&before, &record, sizeof record) == 0,
                 "a PCI Express operation leaves the record unchanged");
  }
  return 0;
}
