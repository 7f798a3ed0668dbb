// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace quarn_test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "quarn-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The path of a program built by this build tree, e.g. BuiltProgram("tools/qmachine/qmachine").
std::filesystem::path BuiltProgram(const std::string& relative);

}  // namespace quarn_test
