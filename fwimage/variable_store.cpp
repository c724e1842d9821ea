// SPDX-License-Identifier: Apache-2.0
#include "fwimage/variable_store.h"

#include <algorithm>
#include <iterator>

#include "fwimage/section.h"

namespace fwimage {

namespace {

constexpr const char* kNvDataFileSystem = "FFF12B8D-7696-4C8B-A985-2747075B4F50";
constexpr const char* kPlainStore = "DDCF3616-3275-4164-98B6-FE85707FFE7D";
constexpr const char* kAuthenticatedStore = "AAF32C78-947B-439A-A180-2E144EC37792";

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

}  // namespace

int VariableStore::Faults() const {
  int n = static_cast<int>(faults.size());
  for (const Variable& v : variables) {
    n += static_cast<int>(v.faults.size());
  }
  return n;
}

bool HoldsVariableStore(const VolumeHeader& header) {
  return header.file_system == KnownGuid(kNvDataFileSystem);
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
  if (store.signature == KnownGuid(kAuthenticatedStore)) {
    store.authenticated = true;
  } else if (store.signature != KnownGuid(kPlainStore)) {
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
  bytes = bytes.first(store.size);
  const Layout& layout = store.authenticated ? kAuthenticated : kPlain;
  uint64_t at = kStoreHeaderSize;
  while (bytes.size() - at >= layout.header_size && Le16(bytes, at) == kStartId) {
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
      store.free_start = store.size;
      return store;
    }
    ByteView name = bytes.subspan(at + layout.header_size, v.name_size);
    v.name = ReadUtf16(name);
    if (v.name_size < 2 || v.name_size % 2 != 0 || Le16(name, v.name_size - 2) != 0) {
      v.faults.push_back("name of " + HexText(v.name_size) + " bytes is not UTF-16 ending in a 0");
    }
    if (VariableStateName(v.state).empty()) {
      v.faults.push_back("state " + HexText(v.state, 2) + " is not one a variable can be in");
    }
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
  return store;
}

}  // namespace fwimage
