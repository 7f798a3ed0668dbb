// The machine's processor times, as GetSystemTimes answers them and as the
// "System" process's times are made of.
#pragma once

#include <cstdint>

namespace quarn {

struct MachineTimes {
  uint64_t idle = 0, kernel = 0, user = 0;  // FILETIME units; kernel includes idle
};

// The times of every processor: from /proc/stat, or running on at the load
// machine.ini fixes. False when they cannot be read: the machine's
// configuration is bad (ERROR_INVALID_DATA) or /proc/stat does not answer
// (ERROR_GEN_FAILURE).
bool ReadMachineTimes(MachineTimes* times);

}  // namespace quarn
