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
#include "volume_fixture.h"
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

  // Runs the child with args stopped after write 1, 2, ... until a run
  // ends by itself (within `limit` stops); each stopped volume is checked
  // as it lies and then mounted again. Each run goes on from the volume the
  // stop before left, or, with pristine_ set, starts from a copy of that
  // image. Answers how many times the moving stream's run count differed
  // from the stop before (0 on a failure).
  size_t StopAfterEveryWrite(const std::vector<std::string>& args, int limit) {
    bool finished = false;
    size_t layouts_seen = 0;
    size_t last_runs = 0;
    for (int n = 1; n <= limit && !finished; ++n) {
      if (!pristine_.empty()) {
        std::filesystem::remove(image_.string() + ".qjournal");
        std::filesystem::copy_file(pristine_, image_, std::filesystem::copy_options::overwrite_existing);
      }
      int code = WaitChild(StartChild(args, std::to_string(n)));
      EXPECT_TRUE(code == quarn::ntfs::kFaultExitCode || code == 0) << "write " << n << ": " << code;
      finished = code == 0;
      ExpectSoundWithoutJournal("stopped after write " + std::to_string(n));
      size_t runs = ExpectSound("stopped after write " + std::to_string(n));
      if (runs != last_runs) ++layouts_seen;
      last_runs = runs;
      if (HasFailure()) return 0;
    }
    EXPECT_TRUE(finished) << "the child needs more than " << limit << " writes";
    return layouts_seen;
  }

  quarn_test::TempDir dir_;
  std::filesystem::path image_;
  std::filesystem::path pristine_;  // the image every stop starts from, when set
  uint64_t mft_ = 0;
  std::map<std::string, uint32_t> digests_;
};

// The moving stream is one of many runs spread over extension records, as
// the test-volume builder leaves such a file: base record, the names'
// record, the runs' records, and the attribute list in a cluster of its own,
// which lies ahead of the records on the volume (the MFT is in pieces and
// the file's records are in a late one).
class ExtensionRecordCrashTest : public CrashTest {
 protected:
  void SetUp() override {
    image_ = quarn_test::BuildTestVolume(dir_.path(), "empty", 1,
                                         {{"size", "32M"},
                                          {"many-run-files", "1"},
                                          {"many-run-count", "600"},
                                          {"mft-fragments", "4"}});
    ASSERT_FALSE(image_.empty());
    const auto layout = quarn_test::LayoutOf(image_.string());
    const auto* many = quarn_test::FindData(layout, "/Fragmented/manyruns00.dat");
    ASSERT_NE(many, nullptr);
    ASSERT_EQ(many->runs, 600u);
    ASSERT_GE(many->extentRecords, 3u);
    mft_ = many->mftRecord;
    bool list_apart = false;
    for (const auto& s : layout) {
      list_apart = list_apart || (s.mftRecord == mft_ && s.type == "$ATTRIBUTE_LIST" && !s.resident);
    }
    ASSERT_TRUE(list_apart);
    DWORD error = 0;
    auto volume = Volume::Acquire(image_.string(), &error);
    ASSERT_TRUE(volume) << error;
    const quarn_test::VolumeCheck check = quarn_test::CheckVolume(*volume);
    ASSERT_TRUE(check.errors.empty()) << check.errors.front();
    digests_ = check.digests;
    volume.reset();
    pristine_ = dir_.path() / "pristine.img";
    std::filesystem::copy_file(image_, pristine_);
  }
};

TEST_F(CrashTest, StoppedAtEveryWriteLosesNothing) {
  // Moves become durable in groups, so the stops inside a group find the
  // layout from before it: the stops saw the first layout and a later one.
  EXPECT_GE(StopAfterEveryWrite({"shuffle", image_.string(), std::to_string(mft_), "1"}, 400), 2u);
}

// The stream is moved whole into one run (every extension record's runs
// shrink to one), split again in each extent, and gathered run by run, some
// runs crossing from one extent into the next; each stop starts from the
// built volume. Between any two writes the attribute list names exactly the
// extension records in use for it, and every range of the stream is mapped
// once.
TEST_F(ExtensionRecordCrashTest, StoppedAtEveryWriteKeepsTheListAndItsRecordsInStep) {
  EXPECT_GE(StopAfterEveryWrite({"regroup", image_.string(), std::to_string(mft_)}, 400), 2u);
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
