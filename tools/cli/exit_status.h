// The exit statuses of every subcommand.
#pragma once

namespace earlyio {

constexpr int kExitOk = 0;
constexpr int kExitWriteError = 1;  // standard output could not be written
constexpr int kExitBadInput = 2;
constexpr int kExitFatalStop = 3;
constexpr int kExitNothingThere = 1;  // whereis: no box translates to the address

}  // namespace earlyio
