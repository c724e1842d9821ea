/*
 * Shortens text to its first 40 bytes plus "...", keeping shorter text whole: 41 bytes become 43.
 */
#include "tools/input/input_error.h"

namespace earlyio {

std::string Excerpt(std::string_view text) {
  constexpr size_t kShown = 40;
  if (text.size() <= kShown) {
    return std::string(text);
  }
  std::string shown(text.substr(0, kShown));
  shown += "...";
  return shown;
}

}  // namespace earlyio
