// The machine's list of its processes (quarn/machine_processes.h), and the
// joining of each program of the machine when it starts.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "processes/proc_reader.h"
#include "quarn/machine_paths.h"
#include "quarn/machine_processes.h"

namespace quarn {
namespace {

std::filesystem::path ListDir() { return MachineRunDir() / "processes"; }

// The start time a list entry holds; 0 when it cannot be read (being
// written, or damaged).
uint64_t EntryStart(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t start = 0;
  return in >> start ? start : 0;
}

}  // namespace

void JoinMachine(pid_t pid) {
  const int saved = errno;
  ProcStat stat;
  if (MachineFolderProblem(MachineDir()).empty() && ReadProcStat(pid, &stat)) {
    std::error_code error;
    const std::filesystem::path dir = ListDir();
    std::filesystem::create_directories(dir, error);
    // Written aside and renamed, so that a reader never sees half an entry.
    const std::filesystem::path entry = dir / std::to_string(pid);
    const std::filesystem::path aside = dir / ("." + std::to_string(pid) + "." + std::to_string(getpid()));
    {
      std::ofstream out(aside, std::ios::trunc);
      out << stat.start_ticks << '\n';
    }
    std::filesystem::rename(aside, entry, error);
    if (error) std::filesystem::remove(aside, error);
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
      std::error_code ignored;
      std::filesystem::remove(entry, ignored);  // ended, or its id went to another process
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
