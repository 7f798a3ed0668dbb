#include "quarn/machine_paths.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace quarn {

std::filesystem::path MachineDirFor(const char* machine, const char* home) {
  if (machine != nullptr && *machine != '\0') return machine;
  return std::filesystem::path(home != nullptr ? home : "/root") / ".local/share/quarn-defrag/machine";
}

std::filesystem::path MachineDir() { return MachineDirFor(getenv("QUARN_MACHINE"), getenv("HOME")); }

std::string MachineFolderProblem(const std::filesystem::path& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    return "machine folder " + dir.string() +
           " does not exist (create one with qmachine init, or set QUARN_MACHINE)";
  }
  if (!S_ISDIR(st.st_mode)) {
    return "machine folder " + dir.string() +
           " is a file, not a folder (set QUARN_MACHINE to a machine folder; qmachine init makes one)";
  }
  if (stat((dir / "machine.ini").c_str(), &st) != 0) {
    return dir.string() + " is not a machine: it holds no machine.ini (qmachine init makes one)";
  }
  return "";
}

namespace {
bool makingMachine = false;
}  // namespace

void AllowMakingMachine() { makingMachine = true; }

bool MayCreateRegistryIn(const std::filesystem::path& dir) {
  if (!makingMachine) return MachineFolderProblem(dir).empty();
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::filesystem::path MachineRunDir() { return MachineDir() / "run"; }

std::filesystem::path MachineLogDir() { return MachineDir() / "log"; }

}  // namespace quarn
