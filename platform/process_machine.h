// Which machine a process belongs to: the machine folder its environment
// names, resolved to one absolute path without symbolic links, so that two
// spellings of one folder are one machine and two folders two machines.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace quarn {

// This process's machine folder (MachineDir()), resolved.
std::filesystem::path ResolvedMachineDir();

// The machine folder of process pid, from the environment it was started
// with (QUARN_MACHINE, else the default under its HOME; a relative folder
// taken from its working directory), resolved. Nothing when its environment
// cannot be read: such a process belongs to no machine this one can see.
// For this process the answer is ResolvedMachineDir(), whose environment may
// have changed since it started.
std::optional<std::filesystem::path> ProcessMachineDir(pid_t pid);

}  // namespace quarn
