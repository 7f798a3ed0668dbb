// Every kept fuzz input and every seed goes through the harness the fuzzers
// use; under the sanitizer build any out-of-bounds read, overflow or leak in
// the parser fails the test, and in every build the harness holds what was
// parsed to the rules every input must keep. Kept inputs live in
// inputs/<target>/, one file each, named for what they broke. What each
// input and seed parses to is kept in expected/<inputs|seeds>/<target>/ under
// the same name: a change in what the parser makes of any of them fails the
// test. QUARN_WRITE_GOLDEN=1 writes those files from the parser instead (for
// new inputs, or a change meant to alter what is parsed: read the diff).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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
  int (*describe)(const std::uint8_t*, std::size_t, std::string*);
};

const Target kTargets[] = {{"mft_record", DescribeMftRecord}, {"run_list", DescribeRunList}};

std::string ReadText(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(FuzzRegressions, KeptInputsAndSeedsParseAsBefore) {
  const bool write = std::getenv("QUARN_WRITE_GOLDEN") != nullptr;
  for (const Target& target : kTargets) {
    size_t inputs = 0;  // a wrong folder would otherwise pass unseen
    for (const auto& [root, kind] : {std::pair{QUARN_FUZZ_INPUTS, "inputs"}, {QUARN_FUZZ_SEEDS, "seeds"}}) {
      const fs::path expectedFolder = fs::path(QUARN_FUZZ_EXPECTED) / kind / target.name;
      for (const fs::path& file : FilesIn(fs::path(root) / target.name)) {
        SCOPED_TRACE(file.string());
        const std::vector<std::uint8_t> bytes = ReadAll(file);
        std::string model;
        target.describe(bytes.data(), bytes.size(), &model);
        const fs::path expected = expectedFolder / file.filename();
        if (write) {
          fs::create_directories(expectedFolder);
          std::ofstream(expected, std::ios::binary | std::ios::trunc) << model;
        } else {
          ASSERT_TRUE(fs::is_regular_file(expected)) << "no expected outcome kept: " << expected;
          EXPECT_EQ(model, ReadText(expected)) << expected;
        }
        ++inputs;
      }
    }
    EXPECT_GT(inputs, 0u) << target.name;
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
