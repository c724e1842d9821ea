// SPDX-License-Identifier: Apache-2.0
// What the image library throws when an image, a file or a request cannot be used: one line that
// says what is wrong and where.
#pragma once

#include <stdexcept>

namespace fwimage {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace fwimage
