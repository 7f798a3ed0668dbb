#include "machine_paths.h"

#include <stdlib.h>

namespace quarn {

std::filesystem::path MachineDir() {
  if (const char* dir = getenv("QUARN_MACHINE"); dir != nullptr && *dir != '\0') return dir;
  const char* home = getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/root") / ".local/share/quarn-defrag/machine";
}

std::filesystem::path MachineRunDir() { return MachineDir() / "run"; }

std::filesystem::path MachineLogDir() { return MachineDir() / "log"; }

}  // namespace quarn
