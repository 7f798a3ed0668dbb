// A machine of its own for one test: a fresh folder with run/, log/,
// images/, install/ and the given machine.ini, and QUARN_MACHINE pointing at
// it while the object lives (the previous value comes back afterwards).
// Child processes started meanwhile inherit the machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace quarn_test {

class TestMachine {
 public:
  // The default machine.ini maps Q: to the machine's install/ folder.
  static constexpr const char* kDefaultIni = "[drives]\nQ: = install/\n";

  explicit TestMachine(const std::string& machine_ini = kDefaultIni);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::filesystem::path& dir() const { return dir_.path(); }

  // Replaces machine.ini at once (written beside it, then renamed), so that
  // every process reads either the old or the new text.
  void WriteIni(const std::string& machine_ini) const;

 private:
  TempDir dir_;
  std::optional<std::string> previous_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace quarn_test
