// Where the machine lives: the folder named by QUARN_MACHINE, by default
// $HOME/.local/share/quarn-defrag/machine. Every program of one machine shares
// its registry, its run/ folder (named objects, service sockets) and its log/.
#pragma once

#include <filesystem>

namespace quarn {

// The machine folder, read from the environment on every call so that tests
// can point each case at a machine of its own.
std::filesystem::path MachineDir();

// The machine folder that an environment with these values names: machine
// (QUARN_MACHINE) when set and not empty, else the default under home (or
// under /root without one). Either may be nullptr.
std::filesystem::path MachineDirFor(const char* machine, const char* home);

// MachineDir() / "run": what running programs share.
std::filesystem::path MachineRunDir();

// MachineDir() / "log": records of what must never be done to the Linux host.
std::filesystem::path MachineLogDir();

}  // namespace quarn
