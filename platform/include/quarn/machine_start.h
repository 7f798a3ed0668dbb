// The moment the machine last started. `qmachine boot` marks it in
// run/machine-start (the host's monotonic clock, in milliseconds), and the
// machine's tick count (GetTickCount64) counts from it, as
// Windows' counts from the computer's start. A machine that was never
// booted counts from the host's start.
#pragma once

#include <string>

namespace quarn {

// Marks now as the machine's start (run/ created when missing); false with a
// message naming the file in *error.
bool MarkMachineStart(std::string* error);

}  // namespace quarn
