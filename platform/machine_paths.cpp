/*
 * Works out the machine folder from QUARN_MACHINE or HOME on each call, and derives its run/ and
 * log/ subfolders from it.
 */
#include "machine_paths.h"

#include <stdlib.h>

namespace quarn {

std::filesystem::path MachineDirFor(const char* machine, const char* home) {
  if (machine != nullptr && *machine != '\0') return machine;
  // An empty QUARN_MACHINE falls through to this default, and a missing HOME uses /root.
  return std::filesystem::path(home != nullptr ? home : "/root") / ".local/share/quarn-defrag/machine";
}

std::filesystem::path MachineDir() { return MachineDirFor(getenv("QUARN_MACHINE"), getenv("HOME")); }

std::filesystem::path MachineRunDir() { return MachineDir() / "run"; }

std::filesystem::path MachineLogDir() { return MachineDir() / "log"; }

}  // namespace quarn
