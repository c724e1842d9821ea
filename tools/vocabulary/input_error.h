// SPDX-License-Identifier: Apache-2.0
// Bad input to the command-line program: one line naming what and where, exit status 2.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace earlyio {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// At most 40 characters of `text`, then "..." when there was more, each control character as
// \u00XX: how messages show keys and values.
std::string Excerpt(std::string_view text);
// All of `text`, each control character as \u00XX: how messages show file names.
std::string Escaped(std::string_view text);

}  // namespace earlyio
