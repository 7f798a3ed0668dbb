// /proc: the process list, process status and names.

#include "processes/proc_reader.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quarn {
namespace {

// Bit of the flags field (field 9) that the kernel sets on its own threads.
constexpr uint32_t kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
// 100 ns units between the FILETIME origin in 1601 and the Unix epoch.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  // dot > 0 keeps a leading dot from counting, so ".bashrc" and "a." have no extension.
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

uint64_t ClockAsFileTime(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  // One second and 500 ns give 10000000 + 5 = 10000005 units.
  return static_cast<uint64_t>(now.tv_sec) * 10000000 + static_cast<uint64_t>(now.tv_nsec) / 100;
}

}  // namespace

bool ReadProcStat(pid_t pid, ProcStat* stat) {
  std::string text = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  // The name is in parentheses and may itself hold blanks and ')'.
  size_t open = text.find('(');
  // The last ')' is taken, so "7 (a) b) S ..." gives the name "a) b".
  size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  ProcStat result;
  result.pid = pid;
  result.comm = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  std::vector<std::string> fields;  // fields[0] is field 3 of proc(5)
  for (std::string word; rest >> word;) fields.push_back(word);
  auto field = [&](size_t number) -> std::string {
    // Fields past the end of the line read as "0", such as field 52 where the kernel writes fewer
    // fields.
    return number - 3 < fields.size() ? fields[number - 3] : "0";
  };
  // Twenty fields reach field 22, the start time, the last one read with no fallback expected.
  if (fields.size() < 20) return false;
  result.state = field(3)[0];
  result.ppid = static_cast<pid_t>(std::strtol(field(4).c_str(), nullptr, 10));
  result.flags = static_cast<uint32_t>(std::strtoul(field(9).c_str(), nullptr, 10));
  result.user_ticks = std::strtoull(field(14).c_str(), nullptr, 10);
  result.kernel_ticks = std::strtoull(field(15).c_str(), nullptr, 10);
  result.nice = static_cast<int>(std::strtol(field(19).c_str(), nullptr, 10));
  result.threads = static_cast<uint32_t>(std::strtoul(field(20).c_str(), nullptr, 10));
  result.start_ticks = std::strtoull(field(22).c_str(), nullptr, 10);
  result.exit_code = static_cast<int>(std::strtol(field(52).c_str(), nullptr, 10));
  *stat = result;
  return true;
}

bool IsKernelThread(const ProcStat& stat) { return (stat.flags & kKernelThreadFlag) != 0; }

std::string ProcessImageName(pid_t pid, const ProcStat& stat) {
  if (IsKernelThread(stat)) return stat.comm;
  std::string dir = "/proc/" + std::to_string(pid);
  std::string name;
  char target[4096];
  ssize_t length = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    std::string path(target, static_cast<size_t>(length));
    const std::string deleted = " (deleted)";
    // The kernel appends " (deleted)" to the link of an executable removed since it started.
    if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    name = BaseName(path);
  }
  if (name.empty()) {
    std::string cmdline = ReadSmallFile(dir + "/cmdline");
    // The command line is NUL-separated; only its first word is used.
    name = BaseName(cmdline.substr(0, cmdline.find('\0')));
  }
  if (name.empty()) name = stat.comm;
  // "bash" becomes "bash.exe" while "python3.11" is kept as it is.
  if (!HasExtension(name)) name += ".exe";
  return name;
}

uint64_t TicksToFileTimeUnits(uint64_t ticks) {
  static const uint64_t kTicksPerSecond = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
  // Whole seconds and the remainder are converted apart; at 100 ticks a second, 250 ticks give
  // 2*10000000 + 50*10000000/100 = 25000000 units.
  return ticks / kTicksPerSecond * 10000000 + ticks % kTicksPerSecond * 10000000 / kTicksPerSecond;
}

uint64_t StartAsFileTime(const ProcStat& stat) {
  // start_ticks counts from boot; the real time of boot is now minus the time since boot.
  uint64_t since_boot = ClockAsFileTime(CLOCK_BOOTTIME);
  // Boot time in the real clock: the current real time less the time since boot, both as 100 ns
  // counts.
  uint64_t boot = RealTimeAsFileTime() - since_boot;
  return boot + TicksToFileTimeUnits(stat.start_ticks);
}

uint64_t RealTimeAsFileTime() { return ClockAsFileTime(CLOCK_REALTIME) + kUnixEpochAsFileTime; }

}  // namespace quarn
