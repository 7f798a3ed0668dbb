// Every kept fuzz input and every seed goes through the harness the fuzzers
// use; under the sanitizer build any out-of-bounds read, overflow or leak in
// the parser fails the test. Kept inputs live in inputs/<target>/, one file
// each, named for what they broke.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mft_record_harness.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// The files of folder, sorted so that a failure names the same file each run.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Target {
  const char* name;
  int (*run)(const std::uint8_t*, std::size_t);
};

const Target kTargets[] = {{"mft_record", FuzzMftRecord}, {"run_list", FuzzRunList}};

TEST(FuzzRegressions, KeptInputsAndSeedsRunThroughTheParser) {
  for (const Target& target : kTargets) {
    for (const char* root : {QUARN_FUZZ_INPUTS, QUARN_FUZZ_SEEDS}) {
      for (const fs::path& file : FilesIn(fs::path(root) / target.name)) {
        SCOPED_TRACE(file.string());
        const std::vector<std::uint8_t> bytes = ReadAll(file);
        const int result = target.run(bytes.data(), bytes.size());
        EXPECT_GE(result, -1);
        EXPECT_LE(result, 1);
      }
    }
  }
}

// The seeds come from a sound volume: its records must parse, or the fuzzer
// would only ever explore the paths that reject a record.
TEST(FuzzRegressions, SoundSeedRecordsParse) {
  int parsed = 0;
  int refused = 0;
  for (const fs::path& file : FilesIn(fs::path(QUARN_FUZZ_SEEDS) / "mft_record")) {
    const std::vector<std::uint8_t> bytes = ReadAll(file);
    const int result = FuzzMftRecord(bytes.data(), bytes.size());
    if (result == 1) ++parsed;
    if (result == 0) ++refused;
  }
  EXPECT_GT(parsed, 30);
  // Only base records whose attribute list names extension records are
  // refused: the harness has no volume to read those from.
  EXPECT_LT(refused, 10);
}

TEST(FuzzRegressions, SoundSeedRunListsDecode) {
  const std::vector<fs::path> files = FilesIn(fs::path(QUARN_FUZZ_SEEDS) / "run_list");
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<std::uint8_t> bytes = ReadAll(file);
    EXPECT_EQ(FuzzRunList(bytes.data(), bytes.size()), 1);
  }
}

}  // namespace
