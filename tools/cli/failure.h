// SPDX-License-Identifier: Apache-2.0
// The one place where a failure becomes an exit status: bad input (a value, a file, a batch
// option), a damaged or refused image, an output that could not be written, memory run out.
// The subcommands throw; the program catches here, says why on stderr and exits.
#pragma once

#include <ostream>
#include <string_view>

namespace earlyio {

// Called within a catch block: writes the failure's one line for `command` ("csr", "image
// list"; "" for the program itself) on `err` and returns its exit status. Rethrows what is no
// failure of the tool's.
int StatusOfFailure(std::ostream& err, std::string_view command);

}  // namespace earlyio
