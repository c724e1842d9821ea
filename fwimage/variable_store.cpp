// SPDX-License-Identifier: Apache-2.0
#include "fwimage/variable_store.h"

#include <algorithm>
#include <iterator>

#include "fwimage/known_guids.h"
#include "fwimage/section.h"

namespace fwimage {

namespace {

// Store header: signature GUID, u32 size (header included), u8 format, u8 state, 6 reserved.
constexpr uint64_t kStoreSize = 0x10;
constexpr uint64_t kStoreFormat = 0x14;
constexpr uint64_t kStoreState = 0x15;
constexpr uint64_t kStoreHeaderSize = 0x1C;
constexpr uint8_t kFormatted = 0x5A;
constexpr uint8_t kHealthy = 0xFE;

// Variable header: u16 start id, u8 state, u8 reserved, u32 attributes, then (authenticated)
// u64 monotonic count, a 16-byte time stamp and u32 public key index, then u32 name size, u32
// data size, vendor GUID; the UTF-16 name and the data follow.
constexpr uint16_t kStartId = 0x55AA;
constexpr uint64_t kVarState = 2;
constexpr uint64_t kVarAttributes = 4;
struct Layout {
  uint64_t name_size, data_size, vendor, header_size;
};
constexpr Layout kPlain = {0x08, 0x0C, 0x10, 0x20};
constexpr Layout kAuthenticated = {0x24, 0x28, 0x2C, 0x3C};
constexpr uint64_t kVariableAlignment = 4;

// The variable states, each step clearing bits of the one before.
constexpr uint8_t kHeaderValidOnly = 0x7F;
constexpr uint8_t kAdded = 0x3F;
constexpr uint8_t kInDeletedTransition = 0xFE;
constexpr uint8_t kDeleted = 0xFD;

// `at` from the volume's start, as the listing gives offsets.
std::string StoreFault(const std::string& what, uint64_t at) {
  return "variable store: " + what + " at " + HexText(at);
}

// The next 4-aligned offset from `from` where a whole variable header stands (its start id and
// a state a variable can be in) whose name and data fit the store; 0 when there is none.
uint64_t NextVariable(ByteView bytes, uint64_t from, const Layout& layout) {
  for (uint64_t at = AlignUp(from, kVariableAlignment); at + layout.header_size <= bytes.size();
       at += kVariableAlignment) {
    if (Le16(bytes, at) != kStartId || VariableStateName(bytes[at + kVarState]).empty()) {
      continue;
    }
    uint64_t size = layout.header_size + uint64_t{Le32(bytes, at + layout.name_size)} +
                    Le32(bytes, at + layout.data_size);
    if (size <= bytes.size() - at) {
      return at;
    }
  }
  return 0;
}

// A live variable (added) is marked when it has no data (setting a variable to no data deletes
// it), or when a live variable before it has its name and vendor GUID.
void MarkLive(const std::vector<Variable>& before, Variable& v) {
  if (v.state != kAdded) {
    return;
  }
  if (v.data_size == 0) {
    v.faults.push_back("a live variable with no data");
  }
  for (const Variable& other : before) {
    if (other.state == kAdded && other.name == v.name && other.vendor == v.vendor &&
        other.name_size == v.name_size) {
      v.faults.push_back("a second live variable of this name and vendor (the first at " +
                         HexText(other.offset) + " of the store)");
      return;
    }
  }
}

// Fault-tolerant write working block: signature GUID, u32 CRC32, u8 state bits (bit 0 valid,
// bit 1 invalid; a bit is set by clearing it, erased 1), 3 reserved, u64 write queue size; then
// write headers: u8 state bits (bit 0 header allocated, bit 1 writes allocated, bit 2 complete).
// The CRC32 covers the header with the CRC field erased (0xFFFFFFFF) and both state bits erased.
constexpr uint64_t kFtwCrc = 0x10;
constexpr uint64_t kFtwState = 0x14;
constexpr uint64_t kFtwQueueSize = 0x18;
constexpr uint64_t kFtwHeaderSize = 0x20;
constexpr uint8_t kFtwValid = 0x01, kFtwInvalid = 0x02;
constexpr uint8_t kWriteAllocated = 0x01, kWriteComplete = 0x04;

uint32_t Crc32(ByteView data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
  }
  return ~crc;
}

// The working block after the store, 8-aligned, found by its signature.
void ReadFtwBlock(ByteView volume, VariableStore& store) {
  const Guid signature = KnownGuid(kFtwWorkingBlockGuid);
  for (uint64_t at = AlignUp(store.offset + store.size, 8); at + kFtwHeaderSize <= volume.size();
       at += 8) {
    if (Guid::At(volume, at) != signature) {
      continue;
    }
    FtwBlock ftw;
    ftw.offset = at;
    Bytes header(volume.begin() + static_cast<std::ptrdiff_t>(at),
                 volume.begin() + static_cast<std::ptrdiff_t>(at + kFtwHeaderSize));
    ftw.crc = Le32(header, kFtwCrc);
    uint8_t state = header[kFtwState];
    ftw.valid = (state & kFtwValid) == 0 && (state & kFtwInvalid) != 0;
    ftw.queue_size = Le64(header, kFtwQueueSize);
    PutLe(&header[kFtwCrc], 0xFFFFFFFF, 4);
    header[kFtwState] |= kFtwValid | kFtwInvalid;
    ftw.crc_ok = Crc32(header) == ftw.crc;
    if (!ftw.crc_ok) {
      store.faults.push_back("fault-tolerant write block at " + HexText(at) + ": its CRC32 " +
                             HexText(ftw.crc, 8) + " is wrong (the header's is " +
                             HexText(Crc32(header), 8) + ")");
    }
    uint8_t write = at + kFtwHeaderSize < volume.size() ? volume[at + kFtwHeaderSize] : 0xFF;
    ftw.write = (write & kWriteAllocated) != 0  ? "none"
                : (write & kWriteComplete) == 0 ? "complete"
                                                : "in progress";
    store.ftw = ftw;
    return;
  }
}

void ReadVariables(ByteView bytes, VariableStore& store);

}  // namespace

int VariableStore::Faults() const {
  int n = static_cast<int>(faults.size());
  for (const Variable& v : variables) {
    n += static_cast<int>(v.faults.size());
  }
  return n;
}

bool HoldsVariableStore(const VolumeHeader& header) {
  return header.file_system == KnownGuid(kNvDataGuid);
}

std::string VariableStateName(uint8_t state) {
  switch (state) {
    case kHeaderValidOnly:
      return "header valid only";
    case kAdded:
      return "added";
    case kAdded& kInDeletedTransition:
      return "added, in deleted transition";
    case kAdded& kDeleted:
    case kAdded& kDeleted& kInDeletedTransition:
      return "deleted";
    default:
      return "";
  }
}

std::string VariableAttributeNames(uint32_t attributes) {
  static constexpr const char* kNames[] = {"NV",         "BS",        "RT",    "HW_ERROR",
                                           "AUTH_WRITE", "TIME_AUTH", "APPEND"};
  std::string text;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if ((attributes & (1u << bit)) == 0) {
      continue;
    }
    text += text.empty() ? "" : "+";
    text += bit < std::size(kNames) ? std::string(kNames[bit]) : HexText(1u << bit);
  }
  return text.empty() ? "none" : text;
}

std::optional<VariableStore> ReadVariableStore(ByteView volume, const VolumeHeader& header) {
  if (!HoldsVariableStore(header)) {
    return std::nullopt;
  }
  VariableStore store;
  store.offset = header.header_length;
  if (store.offset > volume.size() || volume.size() - store.offset < kStoreHeaderSize) {
    store.faults.push_back(StoreFault("no room for the store header", store.offset));
    return store;
  }
  ByteView bytes = volume.subspan(store.offset);
  store.signature = Guid::At(bytes, 0);
  store.size = Le32(bytes, kStoreSize);
  store.format = bytes[kStoreFormat];
  store.state = bytes[kStoreState];
  if (store.signature == KnownGuid(kAuthenticatedStoreGuid)) {
    store.authenticated = true;
  } else if (store.signature != KnownGuid(kPlainStoreGuid)) {
    store.faults.push_back("variable store: signature " + store.signature.Text() +
                           " is neither variable layout");
    return store;
  }
  if (store.format != kFormatted) {
    store.faults.push_back("variable store: format " + HexText(store.format, 2) +
                           " is not formatted (0x5a)");
  }
  if (store.state != kHealthy) {
    store.faults.push_back("variable store: state " + HexText(store.state, 2) +
                           " is not healthy (0xfe)");
  }
  if (store.size < kStoreHeaderSize || store.size > bytes.size()) {
    store.faults.push_back("variable store: size " + HexText(store.size) + " does not fit the " +
                           HexText(bytes.size()) + " bytes after the volume header");
    store.size = std::max<uint64_t>(kStoreHeaderSize, std::min<uint64_t>(store.size, bytes.size()));
  }
  ReadVariables(bytes.first(store.size), store);
  ReadFtwBlock(volume, store);
  return store;
}

namespace {

// The variables of the store (`bytes` its bytes), one after the other up to the free space,
// going on past bytes that are no variable.
void ReadVariables(ByteView bytes, VariableStore& store) {
  const Layout& layout = store.authenticated ? kAuthenticated : kPlain;
  uint64_t at = kStoreHeaderSize;
  while (bytes.size() - at >= layout.header_size) {
    if (Le16(bytes, at) != kStartId) {
      // Neither a variable nor free space: read on at the next variable header.
      uint64_t next = NextVariable(bytes, at + kVariableAlignment, layout);
      if (AllBytes(bytes.subspan(at), 0xFF) || next == 0) {
        break;
      }
      store.faults.push_back("variable store: no variable header at " + HexText(store.offset + at) +
                             "; read on at the next one, at " + HexText(store.offset + next));
      store.unread.push_back({at, next - at});
      at = next;
      continue;
    }
    Variable v;
    v.offset = at;
    v.state = bytes[at + kVarState];
    v.attributes = Le32(bytes, at + kVarAttributes);
    v.name_size = Le32(bytes, at + layout.name_size);
    v.data_size = Le32(bytes, at + layout.data_size);
    v.vendor = Guid::At(bytes, at + layout.vendor);
    v.size = layout.header_size + v.name_size + v.data_size;
    if (v.size > bytes.size() - at) {
      store.faults.push_back(
          StoreFault("variable of " + HexText(v.size) + " bytes runs past the store's end",
                     store.offset + at));
      store.variables.push_back(std::move(v));
      uint64_t next = NextVariable(bytes, at + kVariableAlignment, layout);
      if (next == 0) {
        store.free_start = store.size;
        return;
      }
      store.unread.push_back({at, next - at});
      at = next;
      continue;
    }
    ByteView name = bytes.subspan(at + layout.header_size, v.name_size);
    v.name = ReadUtf16(name);
    if (v.name_size < 2 || v.name_size % 2 != 0 || Le16(name, v.name_size - 2) != 0) {
      v.faults.push_back("name of " + HexText(v.name_size) + " bytes is not UTF-16 ending in a 0");
    }
    if (VariableStateName(v.state).empty()) {
      v.faults.push_back("state " + HexText(v.state, 2) + " is not one a variable can be in");
    }
    MarkLive(store.variables, v);
    at = AlignUp(at + v.size, kVariableAlignment);
    store.variables.push_back(std::move(v));
    if (at >= bytes.size()) {
      at = bytes.size();
      break;
    }
  }
  store.free_start = at;
  for (uint64_t i = at; i < bytes.size(); ++i) {
    if (bytes[i] != 0xFF) {
      store.faults.push_back(StoreFault("free space holds data", store.offset + i));
      break;
    }
  }
}

}  // namespace

}  // namespace fwimage
