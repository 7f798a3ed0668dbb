/*
 * Copies the built programs of the suite into an install folder under NAME.exe names. The location
 * of the running qmachine binary is the starting point. Each program is sought beside that binary
 * first, then in its folder of the build tree two levels up. A program found in neither place is
 * skipped, and the first failed copy stops the run.
 */
#include "install_programs.h"

#include <unistd.h>

#include <system_error>

namespace qmachine {
namespace {

struct SuiteProgram {
  const char* name;
  const char* buildFolder;  // its folder in the build tree
};

constexpr SuiteProgram kPrograms[] = {
    {"QuarnDC", "programs/console"},
    {"QuarnDefragS", "programs/service"},
    {"QuarnDefragGUI", "programs/window"},
    {"QuarnFD", "programs/file_window"},
    {"QuarnADT", "programs/tray"},
    {"QuarnDefragBT", "programs/boot_time"},
};

std::filesystem::path OwnFolder() {
  char path[4096];
  // readlink does not end the text with a terminator, so one byte is kept free for it; a failed or
  // empty read yields an empty path.
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return {};
  path[length] = '\0';
  return std::filesystem::path(path).parent_path();
}

}  // namespace

bool InstallSuitePrograms(const std::filesystem::path& folder, std::string* error) {
  std::filesystem::path own = OwnFolder();
  // Without its own location the tool has nowhere to look, so it copies nothing and still answers
  // success.
  if (own.empty()) return true;
  // qmachine lies in tools/qmachine/ of the build tree.
  std::filesystem::path buildTop = own.parent_path().parent_path();
  for (const SuiteProgram& program : kPrograms) {
    std::filesystem::path source = own / program.name;
    if (!std::filesystem::is_regular_file(source)) source = buildTop / program.buildFolder / program.name;
    if (!std::filesystem::is_regular_file(source)) continue;
    std::filesystem::path target = folder / (std::string(program.name) + ".exe");
    std::error_code code;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, code);
    if (code) {
      *error = "cannot copy " + source.string() + " to " + target.string() + ": " + code.message();
      return false;
    }
  }
  return true;
}

}  // namespace qmachine
