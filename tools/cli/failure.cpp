// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/failure.h"

#include <new>

#include "fwimage/file_io.h"
#include "fwimage/format_error.h"
#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/input_error.h"
#include "tools/vocabulary/message.h"

namespace earlyio {

// Must run inside a catch block, because the bare throw rethrows the exception being handled. Only
// the four kinds caught below become a status; anything else leaves this function and goes on to
// the caller's handlers.
int StatusOfFailure(std::ostream& err, std::string_view command) {
  try {
    throw;
  } catch (const fwimage::WriteError& e) {
    Say(err, command, e.what());
    return kExitWriteError;
  } catch (const fwimage::FormatError& e) {
    Say(err, command, e.what());
    return kExitBadInput;
  } catch (const InputError& e) {
    Say(err, command, e.what());
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    Say(err, command, "out of memory");
    return kExitBadInput;
  }
}

}  // namespace earlyio
