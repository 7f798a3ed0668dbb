// qmachine mkvol --fat: the FAT test volumes it builds are what it says
// (type, clusters, fragmented files), sound in fsck.fat's eyes, and a drive
// of the machine that QuarnDC defragments; words that make no FAT volume are
// refused before anything is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_run.h"
#include "console_run.h"
#include "fat_test_image.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

namespace fs = std::filesystem;

using Outcome = quarn_test::CommandOutcome;

// Runs the built qmachine with the words after its quoted path, through a shell, so callers quote
// their own paths in single quotes; the exit code and output come back together.
Outcome Qmachine(const std::string& words) {
  return quarn_test::RunCommandLine(
      "'" + quarn_test::BuiltProgram("tools/qmachine/qmachine").string() + "' " + words);
}

// Counts the files whose cluster chain breaks at least once, each file only once because of the
// inner break. Directories count too, and a chain of zero or one cluster never does. Example:
// clusters 5, 6, 9, 10 break at 9, so that file adds 1.
size_t FragmentedChains(const quarn_fat_test::IndependentView& view) {
  size_t count = 0;
  for (const auto& [path, entry] : view.files) {
    for (size_t i = 1; i < entry.clusters.size(); ++i) {
      if (entry.clusters[i] != entry.clusters[i - 1] + 1) {
        ++count;
        break;
      }
    }
  }
  return count;
}

class FatMkvolTest : public ::testing::TestWithParam<int> {};

// Runs once for each FAT width given below; GetParam() is the width, and the volume's own reading
// of its FAT bits must agree with it.
TEST_P(FatMkvolTest, BuildsAFragmentedVolumeThatQuarnDcDefragments) {
  quarn_test::TempDir dir("quarn-fat-mkvol");
  const fs::path image = dir.path() / "e.img";
  // A fixed seed of 4, so that the second build below can be compared with this one cluster by
  // cluster.
  const Outcome made = Qmachine("mkvol '" + image.string() + "' --fat " + std::to_string(GetParam()) +
                             " --seed 4");
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const quarn_fat_test::IndependentView view = quarn_fat_test::ReadIndependently(image);
  EXPECT_EQ(view.fat_bits, static_cast<uint32_t>(GetParam()));
  EXPECT_NE(made.output.find("FAT" + std::to_string(GetParam())), std::string::npos) << made.output;
  // The spacing in these searched lines must match qmachine's summary exactly, or find returns
  // npos and the check fails.
  EXPECT_NE(made.output.find("clusters          " + std::to_string(view.cluster_count) + " of " +
                           std::to_string(view.bytes_per_cluster) + " bytes"),
            std::string::npos)
      << made.output;
  EXPECT_NE(made.output.find("fragmented        " + std::to_string(FragmentedChains(view)) + " "),
            std::string::npos)
      << made.output;
  // With fewer than two broken chains, the defragment check at the end would prove little.
  EXPECT_GE(FragmentedChains(view), 2u) << "the volume is meant to be fragmented";
  std::string report;
  EXPECT_TRUE(quarn_fat_test::FsckClean(image, &report)) << report;

  // The same seed builds the same files in the same places (mtools stamps
  // the entries with the time they were made).
  const fs::path again = dir.path() / "again.img";
  // Contents are compared through ReadAllFiles, and placement path by path through the cluster
  // lists, because the entries' time stamps differ between builds.
  ASSERT_EQ(Qmachine("mkvol '" + again.string() + "' --fat " + std::to_string(GetParam()) + " --seed 4").exit_code, 0);
  EXPECT_EQ(quarn_fat_test::ReadAllFiles(again), quarn_fat_test::ReadAllFiles(image));
  const quarn_fat_test::IndependentView second = quarn_fat_test::ReadIndependently(again);
  ASSERT_EQ(second.files.size(), view.files.size());
  for (const auto& [path, entry] : view.files) {
    ASSERT_EQ(second.files.count(path), 1u) << path;
    EXPECT_EQ(second.files.at(path).clusters, entry.clusters) << path;
  }

  // A machine whose E: is the volume, as qmachine init maps it.
  quarn_test::TestMachine machine;
  // The TestMachine made on the line before must exist before init writes the drive mapping for
  // E:.
  const Outcome init = Qmachine("init --force --drive 'E:=" + image.string() + "'");
  ASSERT_EQ(init.exit_code, 0) << init.output;
  EXPECT_NE(init.output.find("  E: FAT image " + image.string() + "\n"), std::string::npos) << init.output;
  // Kept so that the run can be shown to change no file's content.
  const auto before = quarn_fat_test::ReadAllFiles(image);
  const quarn_test::ConsoleOutcome run = quarn_test::RunQuarnDc({"E:\\", "-fg"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(quarn_fat_test::FsckClean(image, &report)) << report;
  EXPECT_EQ(quarn_fat_test::ReadAllFiles(image), before);
  size_t fragmented_files = 0;
  for (const auto& [path, entry] : quarn_fat_test::ReadIndependently(image).files) {
    // Unlike FragmentedChains, directories are skipped, and every break adds one rather than one
    // per file; either way the sum must end at zero.
    for (size_t i = 1; !entry.directory && i < entry.clusters.size(); ++i)
      fragmented_files += entry.clusters[i] != entry.clusters[i - 1] + 1;
  }
  EXPECT_EQ(fragmented_files, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fat, FatMkvolTest, ::testing::Values(12, 16, 32),
                         [](const auto& param_info) { return "Fat" + std::to_string(param_info.param); });

TEST(FatMkvolWords, RefusesWhatMakesNoFatVolume) {
  quarn_test::TempDir dir("quarn-fat-mkvol");
  const fs::path image = dir.path() / "x.img";
  // Each case must exit with 2, print its message and leave no image file, so refusal happens
  // before anything is written.
  const struct {
    std::string words;
    const char* message;
  } cases[] = {
      {"--fat 14", "--fat takes 12, 16 or 32, not '14'"},
      {"--fat sixteen", "--fat takes 12, 16 or 32"},
      {"--fat 16 --shape small", "a FAT volume has no shape or fields"},
      {"--fat 16 --size 64M", "a FAT volume has no shape or fields"},
  };
  for (const auto& c : cases) {
    const Outcome out = Qmachine("mkvol '" + image.string() + "' " + c.words);
    EXPECT_EQ(out.exit_code, 2) << c.words << ": " << out.output;
    EXPECT_NE(out.output.find(c.message), std::string::npos) << c.words << ": " << out.output;
    EXPECT_FALSE(fs::exists(image)) << c.words;
  }
}

}  // namespace
