// Where the machine lives: the folder named by QUARN_MACHINE, by default
// $HOME/.local/share/quarn-defrag/machine. Every program of one machine shares
// its registry, its run/ folder (named objects, service sockets) and its log/.
#pragma once

#include <filesystem>
#include <string>

namespace quarn {

// The machine folder, read from the environment on every call so that tests
// can point each case at a machine of its own.
std::filesystem::path MachineDir();

// The environment that names the machine folder (QUARN_MACHINE and HOME) as
// it was when read. Something kept per machine folder keeps the naming it
// was made under: Matches() tells whether the environment still names the
// same folder without making the path, which the file calls would otherwise
// do on every open and every move.
class MachineNaming {
 public:
  // The naming in force now.
  static MachineNaming Current();
  // Whether the environment names the folder with the same values now: the
  // same QUARN_MACHINE, and when that is unset or empty the same HOME (a
  // change that leaves the folder the same may answer false too).
  bool Matches() const;
  // The machine folder this naming names (MachineDirFor).
  std::filesystem::path Dir() const;

 private:
  bool machine_set_ = false;
  bool home_set_ = false;
  std::string machine_;
  std::string home_;
};

// The machine folder that something kept per folder was made for, followed
// as the environment changes: Changed() answers true on its first call, after
// Forget(), and whenever the environment has come to name another folder;
// dir() is the folder it named last. Only a changed naming makes the path.
class FollowedMachineFolder {
 public:
  bool Changed();
  void Forget() { followed_ = false; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  bool followed_ = false;
  MachineNaming naming_;
  std::filesystem::path dir_;
};

// The machine folder that an environment with these values names: machine
// (QUARN_MACHINE) when set and not empty, else the default under home (or
// under /root without one). Either may be nullptr.
std::filesystem::path MachineDirFor(const char* machine, const char* home);

// Why dir cannot serve as the machine folder, as a sentence that names it:
// it does not exist, it is a file, or it is a folder without machine.ini
// (not a machine). Empty when it is a machine folder.
std::string MachineFolderProblem(const std::filesystem::path& dir);

// Lets this process make the machine it names (qmachine init): its registry
// may be created before the folder holds machine.ini.
void AllowMakingMachine();

// 1 when the registry may be created in dir: dir is a machine folder, or
// this process is making it.
bool MayCreateRegistryIn(const std::filesystem::path& dir);

// MachineDir() / "run": what running programs share.
std::filesystem::path MachineRunDir();

// MachineDir() / "log": records of what must never be done to the Linux host.
std::filesystem::path MachineLogDir();

}  // namespace quarn
