// SPDX-License-Identifier: Apache-2.0
// Where the library reports the damage it finds: recorded where it is, so that a listing reads
// on past it, or thrown as a FormatError, so that a writer stops at the first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fwimage/format_error.h"

namespace fwimage {

class Damage {
 public:
  static Damage RecordIn(std::vector<std::string>& faults) { return Damage(&faults); }
  static Damage Stop() { return Damage(nullptr); }

  // Records the fault, or throws it.
  void Mark(std::string fault) const {
    if (faults_ == nullptr) {
      throw FormatError(fault);
    }
    faults_->push_back(std::move(fault));
  }
  bool Stops() const { return faults_ == nullptr; }

 private:
  explicit Damage(std::vector<std::string>* faults) : faults_(faults) {}
  std::vector<std::string>* faults_;
};

}  // namespace fwimage
