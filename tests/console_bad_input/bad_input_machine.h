// A machine for QuarnDC's bad-input tests: drive C: is a freshly built
// volume, Q: the install folder, and the letters D: to M: map to images a
// test makes (or leaves missing) under images/. QuarnDC runs as a real
// process on it; digests of whole images show that a run changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console_run.h"
#include "test_machine.h"

namespace quarn_test {


class BadInputMachine : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Runs QuarnDC with the words (RunQuarnDc).
  static ConsoleOutcome QuarnDc(const std::vector<std::string>& words) { return RunQuarnDc(words); }

  // The image file that drive `letter` (D to M) maps to; it need not exist.
  static std::filesystem::path DriveImage(char letter);
  // A file of the install folder (exclude.txt, delete.txt).
  static std::filesystem::path InstallFile(const std::string& name);

  static TestMachine* machine_;
  static std::string image_;  // drive C:
};

// SHA-256 of every byte of a file, "" when it cannot be read.
std::string FileDigest(const std::filesystem::path& file);

}  // namespace quarn_test
