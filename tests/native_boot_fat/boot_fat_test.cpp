// QuarnDefragBT on a FAT drive root: the volume is measured through the
// native size query, the analysis walks the folders (no MFT, no directory
// zone), and the run leaves every file as it was and no file fragmented,
// with fsck.fat satisfied, whether the program is started by hand or from
// BootExecute. A damaged FAT is left exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_run.h"
#include "fat_test_image.h"
#include "session_manager.h"
#include "settings.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

using Output = quarn_test::CommandOutcome;

// Runs a shell command line of the machine; what it printed and its exit.
Output RunLine(const std::string& line) { return quarn_test::RunCommandLine(line + " </dev/null"); }

Output RunBootProgram(const std::string& words) {
  return RunLine("'" + quarn_test::BuiltProgram("programs/boot_time/QuarnDefragBT").string() + "' " + words);
}

// The figure printed after `label` in the part of the screen from `from` on.
long long Figure(const std::string& screen, const std::string& label, size_t from = 0) {
  const size_t at = screen.find(label + " - ", from);
  if (at == std::string::npos) return -1;
  return std::stoll(screen.substr(at + label.size() + 3));
}

class BootFatTest : public ::testing::TestWithParam<int> {};

TEST_P(BootFatTest, MeasuresAndDefragmentsTheDriveLosingNothing) {
  quarn_test::TempDir dir("quarn-boot-fat");
  const fs::path image = dir.path() / "e.img";
  quarn_test::TestMachine machine("[drives]\nE: = " + image.string() + "\nQ: = install/\n");
  quarn_fat_test::MakeFragmentedImage(image, GetParam(), 5);
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows");
  const auto before = quarn_fat_test::ReadAllFiles(image);
  const quarn_fat_test::IndependentView view = quarn_fat_test::ReadIndependently(image);
  uint64_t free_clusters = 0;
  for (uint32_t c = 2; c < view.cluster_count + 2; ++c) free_clusters += view.entries[c] == 0;

  // The analysis measures the volume: size and free space from the FAT.
  const Output analysis = RunBootProgram("-ao 'E:\\'");
  EXPECT_EQ(analysis.exit_code, 0) << analysis.output;
  ASSERT_NE(analysis.output.find("Analysis Report For E:\\\r\n"), std::string::npos) << analysis.output;
  EXPECT_EQ(Figure(analysis.output, " Volume Size"),
            static_cast<long long>((uint64_t{view.cluster_count} * view.bytes_per_cluster) >> 20))
      << analysis.output;
  EXPECT_EQ(Figure(analysis.output, " Free Space"),
            static_cast<long long>((free_clusters * view.bytes_per_cluster) >> 20))
      << analysis.output;
  EXPECT_EQ(Figure(analysis.output, " Total Directories"), 1) << analysis.output;
  EXPECT_GT(Figure(analysis.output, " Total Fragmented Files"), 0) << analysis.output;
  EXPECT_EQ(quarn_fat_test::ReadAllFiles(image), before);

  // The run: the walk and the passes of a volume that is not NTFS.
  const Output run = RunBootProgram("-fg 'E:\\'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const size_t after = run.output.find("Analysis Report For E:\\ After Defragmentation");
  ASSERT_NE(after, std::string::npos) << run.output;
  EXPECT_EQ(Figure(run.output, " Total Fragmented Files", after), 0) << run.output;
  EXPECT_EQ(run.output.find("Optimizing Directories"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Filling Gaps"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(machine.dir() / "install" / "QuarnDefrag.html"));

  std::string report;
  EXPECT_TRUE(quarn_fat_test::FsckClean(image, &report)) << report;
  EXPECT_EQ(quarn_fat_test::ReadAllFiles(image), before);
  for (const auto& [path, entry] : quarn_fat_test::ReadIndependently(image).files) {
    if (entry.directory) continue;
    for (size_t i = 1; i < entry.clusters.size(); ++i)
      EXPECT_EQ(entry.clusters[i], entry.clusters[i - 1] + 1) << path << " is still fragmented";
  }
}

// The machine started as Windows starts: BootExecute's disk check finds the
// FAT drive sound, and a one-shot request defragments it and halts.
TEST(BootFatStart, BootExecuteChecksAndDefragmentsTheDrive) {
  quarn_test::TempDir dir("quarn-boot-fat");
  const fs::path image = dir.path() / "e.img";
  quarn_test::TestMachine machine("[drives]\nE: = " + image.string() + "\nQ: = install/\n");
  quarn_fat_test::MakeFragmentedImage(image, 32, 5);
  std::error_code code;
  fs::create_symlink(quarn_test::BuiltProgram("programs/boot_time/QuarnDefragBT"),
                     machine.dir() / "install" / "QuarnDefragBT", code);
  ASSERT_FALSE(code) << code.message();
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows");
  ASSERT_NO_FATAL_FAILURE(quarn_test::WriteSessionManagerBytes(
      u"BootExecute", quarn_test::MultiStringBytes(
                          {u"autocheck autochk *", u"autocheck QuarnDefragBT -s1 E:\\"})));
  const auto before = quarn_fat_test::ReadAllFiles(image);

  const Output boot = RunLine("'" + quarn_test::BuiltProgram("tools/qmachine/qmachine").string() + "' boot");
  EXPECT_EQ(boot.exit_code, 0) << boot.output;
  EXPECT_NE(boot.output.find("autochk: E: the volume is sound\r\n"), std::string::npos) << boot.output;
  const size_t after = boot.output.find("Analysis Report For E:\\ After Defragmentation");
  ASSERT_NE(after, std::string::npos) << boot.output;
  EXPECT_EQ(Figure(boot.output, " Total Fragmented Files", after), 0) << boot.output;
  EXPECT_NE(boot.output.find("qmachine boot: the machine halted"), std::string::npos) << boot.output;
  std::string report;
  EXPECT_TRUE(quarn_fat_test::FsckClean(image, &report)) << report;
  EXPECT_EQ(quarn_fat_test::ReadAllFiles(image), before);
}

// Two FAT copies that disagree on a cluster of a large file: the drive is
// not opened, the run says why, and no byte of the image changes.
TEST(BootFatDamage, ADamagedFatIsLeftAsItWas) {
  quarn_test::TempDir dir("quarn-boot-fat");
  const fs::path image = dir.path() / "e.img";
  quarn_test::TestMachine machine("[drives]\nE: = " + image.string() + "\nQ: = install/\n");
  quarn_fat_test::MakeFragmentedImage(image, 16, 5);
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows");
  const quarn_fat_test::IndependentView view = quarn_fat_test::ReadIndependently(image);
  const std::vector<uint32_t>& big = view.files.at("\\Big File One.dat").clusters;
  quarn_fat_test::SetFatEntry(image, view, big[2], 0xFFFF, false, true);
  const std::string damaged = quarn_fat_test::FileBytes(image);

  const Output run = RunBootProgram("-fg 'E:\\'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("FAT copies disagree"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Defragmenting"), std::string::npos) << run.output;
  EXPECT_EQ(quarn_fat_test::FileBytes(image), damaged);
  EXPECT_FALSE(fs::exists(image.string() + ".qjournal"));
}

INSTANTIATE_TEST_SUITE_P(Fat, BootFatTest, ::testing::Values(16, 32),
                         [](const auto& param_info) { return "Fat" + std::to_string(param_info.param); });

}  // namespace
