// A process moving clusters is stopped at every device write in turn (and
// killed at random instants); right after each stop the volume as it lies,
// before any journal is applied, must be sound for a driver that knows no
// journal (at worst clusters marked in use that no file holds); mounted
// again, which replays or drops the journal, it must hold every file's
// content unchanged, with no cross-link and no leaked cluster.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/fault_injection.h"
#include "ntfs/move.h"
#include "ntfs/volume.h"
#include "ntfs_image.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

using quarn::ntfs::Volume;

// Starts the child program, stopped after write stop_after (never when
// empty), as a power loss when power_loss is set (its QUARN_FAULT_POWER_LOSS);
// answers its pid.
pid_t StartChild(const std::vector<std::string>& args, const std::string& stop_after,
                 const std::string& power_loss = "") {
  std::string program = quarn_test::BuiltProgram("tests/platform_ntfs_volume/volume_test_child");
  pid_t pid = fork();
  if (pid == 0) {
    if (stop_after.empty()) {
      unsetenv("QUARN_FAULT_STOP_AFTER_WRITES");
    } else {
      setenv("QUARN_FAULT_STOP_AFTER_WRITES", stop_after.c_str(), 1);
    }
    if (power_loss.empty()) {
      unsetenv("QUARN_FAULT_POWER_LOSS");
    } else {
      setenv("QUARN_FAULT_POWER_LOSS", power_loss.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null_fd = ::open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const quarn_test::MoveVolume made = quarn_test::MakeMoveVolume(dir_.path());
    ASSERT_NE(made.moving, 0u);
    ASSERT_TRUE(made.check.errors.empty());
    image_ = made.image;
    mft_ = made.moving;
    digests_ = made.check.digests;
  }

  // Mounts the volume again and checks it; answers the clusters in the
  // moving file's run list (to see that the moves got somewhere).
  size_t ExpectSound(const std::string& when) {
    DWORD error = 0;
    auto volume = Volume::Acquire(image_.string(), &error);
    EXPECT_TRUE(volume) << when << ": " << error;
    if (!volume) return 0;
    auto check = quarn_test::CheckVolume(*volume);
    EXPECT_TRUE(check.errors.empty()) << when << ": " << check.errors.front();
    EXPECT_EQ(check.leaked, 0u) << when;
    EXPECT_EQ(check.digests, digests_) << when;
    return quarn_test::RunsOf(*volume, mft_).size();
  }

  // Checks the image as the stop left it, journal or no journal: no cluster
  // a file holds is marked free and none is in two files; leaked clusters
  // are allowed (and a mirror of the first records apart from them, which
  // makes every driver refuse the volume).
  void ExpectSoundWithoutJournal(const std::string& when) {
    quarn::ntfs_image::VolumeCheck check;
    std::string error;
    bool mirror_apart = false;
    ASSERT_TRUE(quarn::ntfs_image::CheckVolumeAsLeft(image_.string(), &check, &mirror_apart, &error))
        << when << ": " << error;
    EXPECT_EQ(check.lost, 0u) << when << "\n" << quarn::ntfs_image::FormatCheck(check);
    EXPECT_EQ(check.crossLinked, 0u) << when << "\n" << quarn::ntfs_image::FormatCheck(check);
    EXPECT_TRUE(check.errors.empty()) << when << "\n" << quarn::ntfs_image::FormatCheck(check);
  }

  quarn_test::TempDir dir_;
  std::filesystem::path image_;
  uint64_t mft_ = 0;
  std::map<std::string, uint32_t> digests_;
};

TEST_F(CrashTest, StoppedAtEveryWriteLosesNothing) {
  bool finished = false;
  size_t layouts_seen = 0;
  size_t last_runs = 0;
  for (int n = 1; n <= 400 && !finished; ++n) {
    int code = WaitChild(StartChild({"shuffle", image_.string(), std::to_string(mft_), "1"},
                                    std::to_string(n)));
    ASSERT_TRUE(code == quarn::ntfs::kFaultExitCode || code == 0) << "write " << n << ": " << code;
    finished = code == 0;
    ExpectSoundWithoutJournal("stopped after write " + std::to_string(n));
    size_t runs = ExpectSound("stopped after write " + std::to_string(n));
    if (runs != last_runs) ++layouts_seen;
    last_runs = runs;
    if (HasFailure()) return;
  }
  EXPECT_TRUE(finished) << "the round needs more than 400 writes";
  // Moves become durable in groups, so the stops inside a group find the
  // layout from before it: the stops saw the first layout and a later one.
  EXPECT_GE(layouts_seen, 2u);
}

// As above, but each stop is a power loss: what was written and not synced
// is lost, all of it at odd writes, a drawn part of it (torn writes) at even
// ones. What every sync barrier promises is what keeps the volume sound.
TEST_F(CrashTest, LosingUnsyncedWritesAtEveryWriteLosesNothing) {
  bool finished = false;
  for (int n = 1; n <= 400 && !finished; ++n) {
    const std::string fate = n % 2 == 1 ? "all" : std::to_string(n);
    int code = WaitChild(StartChild({"shuffle", image_.string(), std::to_string(mft_), "1"},
                                    std::to_string(n), fate));
    ASSERT_TRUE(code == quarn::ntfs::kFaultExitCode || code == 0) << "write " << n << ": " << code;
    finished = code == 0;
    // With every unsynced write lost the volume holds what the last sync
    // made durable, which a driver without the journal must find sound; a
    // drawn loss may tear a record between its sectors, which only the
    // journal mends.
    if (fate == "all") ExpectSoundWithoutJournal("power lost after write " + std::to_string(n));
    ExpectSound("power lost after write " + std::to_string(n) + " (" + fate + ")");
    if (HasFailure()) return;
  }
  EXPECT_TRUE(finished) << "the round needs more than 400 writes";
}

// The moves begun and ended that the child's progress file holds.
struct Progress {
  uint64_t begun = 0, ended = 0;
};

Progress ReadProgress(const std::filesystem::path& path) {
  Progress progress;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return progress;
  uint64_t counts[2] = {0, 0};
  if (::pread(fd, counts, sizeof counts, 0) == static_cast<ssize_t>(sizeof counts)) {
    progress.begun = counts[0];
    progress.ended = counts[1];
  }
  ::close(fd);
  return progress;
}

// Each kill comes at a random instant once the child's moves are under way;
// the child's progress file tells whether it landed inside a move, and many
// must have: kills that all fell between moves (or before the first) would
// prove nothing about a move cut short.
TEST_F(CrashTest, KilledAtRandomInstantsLosesNothing) {
  std::mt19937 random(5);
  const std::filesystem::path progress_file = dir_.path() / "progress";
  int inside_moves = 0;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove(progress_file);
    pid_t pid = StartChild(
        {"shuffle", image_.string(), std::to_string(mft_), "100", progress_file.string()}, "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadProgress(progress_file).begun == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
    kill(pid, SIGKILL);
    ASSERT_EQ(WaitChild(pid), 128 + SIGKILL) << "round " << round << ": the child ended before its kill";
    const Progress progress = ReadProgress(progress_file);
    ASSERT_GT(progress.begun, 0u) << "round " << round << ": no move began";
    inside_moves += progress.begun > progress.ended;
    ExpectSound("killed in round " + std::to_string(round));
    if (HasFailure()) return;
  }
  EXPECT_GE(inside_moves, kRounds / 2) << "kills that landed inside a move";
}

}  // namespace
