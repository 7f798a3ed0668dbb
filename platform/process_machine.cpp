#include "process_machine.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "quarn/machine_paths.h"
#include "proc_reader.h"

namespace quarn {
namespace {

// The folder made absolute against base and resolved as far as it exists.
std::filesystem::path Resolve(const std::filesystem::path& folder, const std::filesystem::path& base) {
  const std::filesystem::path absolute = folder.is_absolute() ? folder : base / folder;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

// The value of NAME in an environment; nullptr when it is not set.
const char* ValueOf(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.c_str() + name.size() + 1;
    }
  }
  return nullptr;
}

}  // namespace

std::filesystem::path ResolvedMachineDir() {
  std::error_code error;
  return Resolve(MachineDir(), std::filesystem::current_path(error));
}

std::optional<std::filesystem::path> ProcessMachineDir(pid_t pid) {
  if (pid == getpid()) return ResolvedMachineDir();
  const std::optional<std::vector<std::string>> environment = ReadProcEnviron(pid);
  if (!environment) return std::nullopt;
  std::error_code error;
  const std::filesystem::path cwd =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
  const std::filesystem::path folder =
      MachineDirFor(ValueOf(*environment, "QUARN_MACHINE"), ValueOf(*environment, "HOME"));
  if (folder.is_relative() && error) return std::nullopt;  // no working directory to take it from
  return Resolve(folder, cwd);
}

}  // namespace quarn
