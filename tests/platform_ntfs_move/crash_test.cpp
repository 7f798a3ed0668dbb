// A process moving clusters is stopped at every device write in turn (and
// killed at random instants); after each stop the volume is mounted again,
// which replays or drops the journal, and must hold every file's content
// unchanged, with no cross-link and no leaked cluster.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ntfs/fault_injection.h"
#include "ntfs/move.h"
#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

using quarn::ntfs::Volume;

// Starts the child program; answers its pid.
pid_t StartChild(const std::vector<std::string>& args, const std::string& stop_after) {
  std::string program = quarn_test::BuiltProgram("tests/platform_ntfs_volume/volume_test_child");
  pid_t pid = fork();
  if (pid == 0) {
    if (stop_after.empty()) {
      unsetenv("QUARN_FAULT_STOP_AFTER_WRITES");
    } else {
      setenv("QUARN_FAULT_STOP_AFTER_WRITES", stop_after.c_str(), 1);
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
    image_ = quarn_test::MakeNtfsImage(dir_.path(), "k.img", 48);
    DWORD error = 0;
    auto volume = Volume::Acquire(image_.string(), &error);
    ASSERT_TRUE(volume) << error;
    mft_ = quarn_test::CreateEntry(*volume, FILE_root, u"moving.bin");
    quarn_test::WriteStream(*volume, mft_, 0, quarn_test::PatternBytes(40 * 4096 + 5, 11));
    uint64_t other = quarn_test::CreateEntry(*volume, FILE_root, u"bystander.bin");
    quarn_test::WriteStream(*volume, other, 0, quarn_test::PatternBytes(9 * 4096, 12));
    auto check = quarn_test::CheckVolume(*volume);
    ASSERT_TRUE(check.errors.empty());
    digests_ = check.digests;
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
    size_t runs = ExpectSound("stopped after write " + std::to_string(n));
    if (runs != last_runs) ++layouts_seen;
    last_runs = runs;
    if (HasFailure()) return;
  }
  EXPECT_TRUE(finished) << "the round needs more than 400 writes";
  EXPECT_GT(layouts_seen, 3u);  // the stops landed inside many different moves
}

TEST_F(CrashTest, KilledAtRandomInstantsLosesNothing) {
  std::mt19937 random(5);
  for (int round = 0; round < 12; ++round) {
    pid_t pid = StartChild({"shuffle", image_.string(), std::to_string(mft_), "100"}, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 120));
    kill(pid, SIGKILL);
    WaitChild(pid);
    ExpectSound("killed in round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

}  // namespace
