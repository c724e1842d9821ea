// SPDX-License-Identifier: Apache-2.0
#include "tools/report/fields.h"

namespace earlyio {

// A run is a sequence of keys whose `when` pointers are equal. The note follows only the run's
// last key, so {"b", "c" (on a hit)} means both keys appear only on a hit.
std::string KeyListText(const std::vector<FieldKeys::Key>& keys) {
  std::string text = "{";
  for (size_t i = 0; i < keys.size(); ++i) {
    text += (i == 0 ? "\"" : ", \"") + keys[i].name + "\"";
    const bool last_of_run = i + 1 == keys.size() || keys[i + 1].when != keys[i].when;
    if (keys[i].when != nullptr && last_of_run) {
      text.append(" (").append(keys[i].when).append(")");
    }
  }
  return text + "}";
}

}  // namespace earlyio
