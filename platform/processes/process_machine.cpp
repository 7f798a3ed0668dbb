// The machine's list of its processes (quarn/machine_processes.h), and the
// joining of each program of the machine when it starts.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "processes/proc_reader.h"
#include "quarn/machine_paths.h"
#include "quarn/machine_processes.h"

namespace quarn {
namespace {

std::filesystem::path ListDir() { return MachineRunDir() / "processes"; }

// An entry is a symbolic link whose target is the process's start time: the
// time lives in the link's inode, so the entry owns no data block. Removing a
// file that owns one costs a block release (a discard on hosts that mount with
// it), milliseconds on a busy disk; a snapshot removes the entries of ended
// processes, and must stay cheap.

// The start time the entry at `file` holds; 0 when it cannot be read (not a
// link, or damaged).
uint64_t EntryStart(const std::filesystem::path& file) {
  char target[32];
  const ssize_t length = readlink(file.c_str(), target, sizeof target - 1);
  if (length <= 0) return 0;
  target[length] = '\0';
  char* end = nullptr;
  const unsigned long long start = std::strtoull(target, &end, 10);
  return *end == '\0' ? start : 0;
}

}  // namespace

void JoinMachine(pid_t pid) {
  const int saved = errno;
  ProcStat stat;
  if (MachineFolderProblem(MachineDir()).empty() && ReadProcStat(pid, &stat)) {
    std::error_code error;
    const std::filesystem::path dir = ListDir();
    std::filesystem::create_directories(dir, error);
    // Made aside and renamed over any entry a former holder of the id left.
    const std::filesystem::path entry = dir / std::to_string(pid);
    const std::filesystem::path aside = dir / ("." + std::to_string(pid) + "." + std::to_string(getpid()));
    if (symlink(std::to_string(stat.start_ticks).c_str(), aside.c_str()) == 0 &&
        rename(aside.c_str(), entry.c_str()) != 0) {
      unlink(aside.c_str());
    }
  }
  errno = saved;
}

std::vector<pid_t> MachineProcesses() {
  const pid_t self = getpid();
  std::vector<pid_t> pids{self};
  const std::filesystem::path dir = ListDir();
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return pids;
  while (struct dirent* found = readdir(listing)) {
    char* end = nullptr;
    const long pid = std::strtol(found->d_name, &end, 10);
    if (end == found->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    const std::filesystem::path entry = dir / found->d_name;
    const uint64_t start = EntryStart(entry);
    ProcStat stat;
    if (!ReadProcStat(static_cast<pid_t>(pid), &stat) || stat.start_ticks != start) {
      unlink(entry.c_str());  // ended, or its id went to another process
      continue;
    }
    if (stat.state != 'Z') pids.push_back(static_cast<pid_t>(pid));  // an ended child not yet waited for
  }
  closedir(listing);
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace quarn

// Every program linked with the platform joins its machine as it starts; the
// platform's link options keep this object in every program.
extern "C" {
int quarn_machine_process_joined = (quarn::JoinMachine(getpid()), 1);
}
