// SPDX-License-Identifier: Apache-2.0
// `earlyio csr`: where a CPU control/status register lives for a topology, through the module's
// own CSR translation on the simulated board; one request, or a batch of JSON lines.
#pragma once

#include <stdint.h>

#include <iostream>
#include <optional>
#include <string>

namespace earlyio {

struct CsrOptions {
  std::optional<std::string> box, instance, fb, socket, offset, size, reserved;
  std::string topology;  // empty: the built-in default topology
  std::string batch;     // a JSON-lines file, "-" for standard input; empty: one request
  bool json = false;
  bool quiet = false;  // no warnings for odd accesses
};

int RunCsr(const CsrOptions& options, std::ostream& out, std::ostream& err,
           std::istream& in = std::cin);

}  // namespace earlyio
