// A short crash sweep: a run that moves data is stopped at a handful of its
// device writes, spread from the first to the last (see bench/crash_sweep.cpp); after each stop the
// volume as it lies (before any journal is applied) must have no cluster in
// use marked free, and, mounted again, hold every stream's content, with no
// cluster cross-linked or lost and nothing the checkers call damage. The long sweep
// (200 points and more) is bench/crash_sweep.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "command_run.h"
#include "temp_dir.h"
#include "volume_fixture.h"

namespace {

using quarn_test::ShellQuoted;

struct Sweep {
  int exitCode = -1;
  std::string output;
  std::map<std::string, unsigned long long> figures;  // of the name=value line
};

Sweep RunSweep(const std::vector<std::string>& words) {
  std::string command = ShellQuoted(quarn_test::BuiltProgram("bench/bench_crash_sweep").string());
  for (const std::string& word : words) command += " " + ShellQuoted(word);
  const quarn_test::CommandOutcome run = quarn_test::RunCommandLine(command);
  Sweep sweep;
  sweep.exitCode = run.exit_code;
  sweep.output = run.output;
  const size_t line = sweep.output.find("crash_sweep ");
  if (line != std::string::npos) {
    std::istringstream fields(sweep.output.substr(line + 12, sweep.output.find('\n', line) - line - 12));
    for (std::string field; fields >> field;) {
      const size_t equals = field.find('=');
      if (equals != std::string::npos) {
        sweep.figures[field.substr(0, equals)] = std::stoull(field.substr(equals + 1));
      }
    }
  }
  return sweep;
}

void ExpectNothingLost(const Sweep& sweep, unsigned long long points) {
  EXPECT_EQ(sweep.exitCode, 0) << sweep.output;
  ASSERT_EQ(sweep.figures.count("points"), 1u) << sweep.output;
  EXPECT_EQ(sweep.figures.at("points"), points) << sweep.output;
  EXPECT_EQ(sweep.figures.at("stopped"), points) << "every run stopped at its write\n" << sweep.output;
  for (const char* figure : {"other_exits", "unmountable", "unexaminable", "content_changes",
                             "cross_linked", "lost", "checker_errors", "judged_damaged",
                             "rerun_faults", "replay_faults", "raw_damaged"}) {
    EXPECT_EQ(sweep.figures.at(figure), 0u) << figure << "\n" << sweep.output;
  }
}

// The layer's own moves, from the volume tests' child program: one file
// gathered into one piece and scattered again, run by run.
TEST(CrashSweepTest, LayerMovesStoppedAtAnyWriteLoseNothing) {
  quarn_test::TempDir dir;
  const std::string image = quarn_test::BuildTestVolume(dir.path(), "small", 1);
  ASSERT_FALSE(image.empty());
  const auto layout = quarn_test::LayoutOf(image);
  const auto* moving = quarn_test::FindData(layout, "/Fragmented/frag00000.dat");
  ASSERT_NE(moving, nullptr);
  const Sweep sweep =
      RunSweep({"--points", "6", "--shape", "small", "--seed", "1", "--",
                quarn_test::BuiltProgram("tests/platform_ntfs_volume/volume_test_child").string(),
                "shuffle", "{image}", std::to_string(moving->mftRecord), "1"});
  ExpectNothingLost(sweep, 6);
  EXPECT_GT(sweep.figures.at("writes"), 6u) << sweep.output;
}

// QuarnDC's whole run on a small Windows volume: the defragment pass, the
// directory and system passes and the gap filling. Each stopped volume is
// then run on again, whole, and must come out as sound.
TEST(CrashSweepTest, QuarnDcRunStoppedAtAnyWriteLosesNothing) {
  const Sweep sweep = RunSweep({"--points", "6", "--shape", "small", "--seed", "2", "--rerun"});
  ExpectNothingLost(sweep, 6);
  EXPECT_GT(sweep.figures.at("writes"), 100u) << sweep.output;
  EXPECT_EQ(sweep.figures.at("reruns"), 6u) << sweep.output;
}

// The same run on a disk with a write-back cache: each stop is a power loss
// that takes away (or tears) what was written and not synced, and a stop
// that left a journal is stopped again, a power loss too, while the next
// mount applies it.
TEST(CrashSweepTest, QuarnDcRunLosingPowerAtAnyWriteLosesNothing) {
  const Sweep sweep = RunSweep({"--points", "8", "--shape", "small", "--seed", "2", "--power-loss"});
  ExpectNothingLost(sweep, 8);
  EXPECT_EQ(sweep.figures.at("power_loss"), 1u) << sweep.output;
  EXPECT_GT(sweep.figures.at("replay_points"), 0u) << "no stop left a journal to apply\n"
                                                    << sweep.output;
  EXPECT_GE(sweep.figures.at("replay_stops"), sweep.figures.at("replay_points")) << sweep.output;
}

// The boot-time program's MFT step, on a volume whose only fragmented file
// is its MFT of some 6,500 clusters in 14 pieces (and a few folders): the
// run is stopped at writes spread over it, mostly inside the MFT's moves,
// and each stopped volume is run on again; then the same stops as power
// losses. The long sweep of every write is bench/crash_sweep_mft.
TEST(CrashSweepTest, BootTimeMftMoveStoppedAtAnyWriteLosesNothing) {
  const std::vector<std::string> volume = {"--shape", "empty", "--seed", "2", "--size", "64M",
                                           "--cluster-size", "512", "--files", "3000",
                                           "--mft-fragments", "12", "--boot-execute"};
  const std::vector<std::string> program = {
      "--", quarn_test::BuiltProgram("programs/boot_time/QuarnDefragBT").string(), "C:\\", "-dod", "-dfs"};
  for (const char* fault : {"--rerun", "--power-loss"}) {
    SCOPED_TRACE(fault);
    std::vector<std::string> words = {"--points", "16", fault};
    words.insert(words.end(), volume.begin(), volume.end());
    words.insert(words.end(), program.begin(), program.end());
    const Sweep sweep = RunSweep(words);
    ExpectNothingLost(sweep, 16);
    // The same passes without the MFT step write 28 times (the folders'
    // moves share their commits); the MFT's moves commit alone.
    EXPECT_GT(sweep.figures.at("writes"), 80u) << "the MFT did not move\n" << sweep.output;
  }
}

// QuarnDC's run on a fragmented FAT16 drive (the walk, the defragment pass
// and the gap filling), stopped at a handful of writes and run on again;
// fsck.fat judges every volume. The long sweep: bench/crash_sweep --fat 16.
TEST(CrashSweepTest, FatRunStoppedAtAnyWriteLosesNothing) {
  const Sweep sweep = RunSweep({"--points", "6", "--fat", "16", "--seed", "3", "--rerun"});
  ExpectNothingLost(sweep, 6);
  EXPECT_EQ(sweep.figures.at("leaked"), 0u) << sweep.output;
  EXPECT_GT(sweep.figures.at("writes"), 20u) << sweep.output;
}

// The same on FAT32 with a write-back cache: each stop a power loss, and a
// journal left behind stopped again while it is applied.
TEST(CrashSweepTest, FatRunLosingPowerAtAnyWriteLosesNothing) {
  const Sweep sweep = RunSweep({"--points", "8", "--fat", "32", "--seed", "3", "--power-loss"});
  ExpectNothingLost(sweep, 8);
  EXPECT_GT(sweep.figures.at("replay_points"), 0u) << "no stop left a journal to apply\n"
                                                    << sweep.output;
}

}  // namespace
