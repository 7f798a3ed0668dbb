/*
 * Works out where the machine folder lies from QUARN_MACHINE and HOME, and notices when that place
 * moves. MachineNaming keeps a snapshot of both variables, and Matches compares it with the
 * environment now. FollowedMachineFolder::Changed uses that comparison so the folder's path is
 * built again only after a variable changed. MachineFolderProblem says in words what keeps a
 * folder from being a machine, and MayCreateRegistryIn applies that test unless AllowMakingMachine
 * was called first.
 */
#include "quarn/machine_paths.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace quarn {

// A non-empty QUARN_MACHINE names the folder outright; an empty one counts as unset. With HOME
// unset, "/root" is used instead, so HOME=/home/u gives /home/u/.local/share/quarn-defrag/machine.
std::filesystem::path MachineDirFor(const char* machine, const char* home) {
  if (machine != nullptr && *machine != '\0') return machine;
  return std::filesystem::path(home != nullptr ? home : "/root") / ".local/share/quarn-defrag/machine";
}

std::filesystem::path MachineDir() { return MachineDirFor(getenv("QUARN_MACHINE"), getenv("HOME")); }

namespace {

// Whether a variable's value (nullptr when unset) is the one kept.
bool SameValue(const char* now, bool set, const std::string& kept) {
  // Unset and set-to-empty are different states here: a variable that was set to "" and is now
  // unset does not match.
  return now == nullptr ? !set : set && strcmp(now, kept.c_str()) == 0;
}

}  // namespace

MachineNaming MachineNaming::Current() {
  MachineNaming naming;
  const char* machine = getenv("QUARN_MACHINE");
  const char* home = getenv("HOME");
  naming.machine_set_ = machine != nullptr;
  naming.home_set_ = home != nullptr;
  if (machine != nullptr) naming.machine_ = machine;
  if (home != nullptr) naming.home_ = home;
  return naming;
}

bool MachineNaming::Matches() const {
  const char* machine = getenv("QUARN_MACHINE");
  if (!SameValue(machine, machine_set_, machine_)) return false;
  // A non-empty QUARN_MACHINE decides the folder by itself, so a change of HOME alone does not
  // count.
  if (machine != nullptr && *machine != '\0') return true;  // it names the folder alone
  return SameValue(getenv("HOME"), home_set_, home_);
}

std::filesystem::path MachineNaming::Dir() const {
  return MachineDirFor(machine_set_ ? machine_.c_str() : nullptr, home_set_ ? home_.c_str() : nullptr);
}

// Always returns true on the first call. A later change of the variables that leads to the same
// path returns false, but the new snapshot is still stored, so later calls go back to the quick
// check.
bool FollowedMachineFolder::Changed() {
  if (followed_ && naming_.Matches()) return false;
  naming_ = MachineNaming::Current();
  std::filesystem::path dir = naming_.Dir();
  const bool changed = !followed_ || dir.native() != dir_.native();
  dir_ = std::move(dir);
  followed_ = true;
  return changed;
}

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
  // Only the existence of machine.ini is tested here, not whether it is a regular file or can be
  // parsed.
  if (stat((dir / "machine.ini").c_str(), &st) != 0) {
    return dir.string() + " is not a machine: it holds no machine.ini (qmachine init makes one)";
  }
  // An empty string means the folder is a usable machine.
  return "";
}

namespace {
bool makingMachine = false;
}  // namespace

void AllowMakingMachine() { makingMachine = true; }

bool MayCreateRegistryIn(const std::filesystem::path& dir) {
  // Normally a registry may be created only inside a complete machine. Once AllowMakingMachine has
  // been called, any existing folder is enough, so a machine can be filled in before its
  // machine.ini exists.
  if (!makingMachine) return MachineFolderProblem(dir).empty();
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::filesystem::path MachineRunDir() { return MachineDir() / "run"; }

std::filesystem::path MachineLogDir() { return MachineDir() / "log"; }

}  // namespace quarn
