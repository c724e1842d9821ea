// SPDX-License-Identifier: Apache-2.0
// The variable store of an NVRAM volume (file system "system NV data"): the store header right
// after the volume header, the variables one after another (each header 4-aligned, in the plain
// or the authenticated layout the store's signature gives), and the free space after the last.
// Reading never stops at damage short of a variable that runs past the store: each fault is
// recorded where it is.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"
#include "fwimage/volume.h"

namespace fwimage {

struct Variable {
  uint64_t offset = 0;  // of its header, from the store's start
  std::string name;     // UTF-8
  Guid vendor;
  uint32_t attributes = 0;
  uint64_t name_size = 0;  // bytes of UTF-16, the terminating 0 included
  uint64_t data_size = 0;
  uint64_t size = 0;  // header, name and data
  uint8_t state = 0;
  std::vector<std::string> faults;
};

// The fault-tolerant write working block after the store: its header (signature, CRC32, the
// valid and invalid bits, the write queue's size) and the first write header in the queue.
struct FtwBlock {
  uint64_t offset = 0;  // from the volume's start
  uint32_t crc = 0;     // as stored
  bool crc_ok = false;
  bool valid = false;  // marked valid and not invalid
  uint64_t queue_size = 0;
  // "none" (no write header), "complete", or "in progress" (allocated, not complete).
  std::string write;
};

struct VariableStore {
  uint64_t offset = 0;  // from the volume's start
  Guid signature;
  bool authenticated = false;
  uint64_t size = 0;  // as its header gives it
  uint8_t format = 0;
  uint8_t state = 0;
  std::vector<Variable> variables;
  uint64_t free_start = 0;  // from the store's start: after the last variable
  // Bytes between variables that are neither a variable nor free space, from the store's start:
  // the walk reads on at the next variable header.
  std::vector<Span> unread;
  std::optional<FtwBlock> ftw;
  std::vector<std::string> faults;
  uint64_t FreeSpace() const { return size > free_start ? size - free_start : 0; }
  int Faults() const;  // its own and its variables'
};

// Whether the volume's file system is the one that holds a variable store.
bool HoldsVariableStore(const VolumeHeader& header);

// Reads the store of an NVRAM volume (`volume` holds its bytes). None when the volume's file
// system is not NVRAM; a store whose signature is neither variable layout is returned with that
// fault and no variables.
std::optional<VariableStore> ReadVariableStore(ByteView volume, const VolumeHeader& header);

// "added", "deleted", "header valid only", ...; empty for a state no variable can be in.
std::string VariableStateName(uint8_t state);
// "NV+BS+RT": the attribute bits by their short names, unknown bits in hex.
std::string VariableAttributeNames(uint32_t attributes);

}  // namespace fwimage
