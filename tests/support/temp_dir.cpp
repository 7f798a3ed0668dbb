/*
 * Creates a uniquely named folder with mkdtemp, which fills in the XXXXXX suffix in place. On
 * destruction it removes the whole tree and ignores errors, so the destructor never throws.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace quarn_test {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path BuiltProgram(const std::string& relative) {
  return std::filesystem::path(QUARN_BUILD_DIR) / relative;
}

}  // namespace quarn_test
