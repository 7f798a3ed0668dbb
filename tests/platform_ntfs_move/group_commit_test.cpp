// Moves that share one journal commit: a process killed after moves that
// were answered but not yet durable must leave every file's content whole,
// above all when a later move copied data into the clusters an earlier move
// of the same group gave back (which the volume still holds in use durably).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "ntfs/move.h"
#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

using quarn::ntfs::Volume;

constexpr int64_t kClusters = 8;

class GroupCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = quarn_test::MakeNtfsImage(dir_.path(), "g.img", 48);
    DWORD error = 0;
    auto volume = Volume::Acquire(image_.string(), &error);
    ASSERT_TRUE(volume) << error;
    first_ = quarn_test::CreateEntry(*volume, FILE_root, u"first.bin");
    quarn_test::WriteStream(*volume, first_, 0, quarn_test::PatternBytes(kClusters * 4096, 21));
    second_ = quarn_test::CreateEntry(*volume, FILE_root, u"second.bin");
    quarn_test::WriteStream(*volume, second_, 0, quarn_test::PatternBytes(kClusters * 4096, 22));
    const auto runs = quarn_test::RunsOf(*volume, first_);
    ASSERT_EQ(runs.size(), 1u);
    first_lcn_ = runs[0].lcn;
    target_ = quarn_test::FindFree(*volume, kClusters, first_lcn_ + 1000);
    ASSERT_GT(target_, 0);
    auto check = quarn_test::CheckVolume(*volume);
    ASSERT_TRUE(check.errors.empty());
    digests_ = check.digests;
  }

  // In a child process: moves the first file to the free target, then the
  // second into the clusters the first left, and ends at once as a killed
  // process would (no unmount, nothing made durable on the way out; what it
  // wrote stays in the page cache and reaches the image). Answers the
  // child's exit code: 0 when both moves answered ERROR_SUCCESS.
  int MoveBothAndDie() {
    const pid_t pid = fork();
    if (pid == 0) {
      DWORD error = 0;
      auto volume = Volume::Acquire(image_.string(), &error);
      if (!volume) _exit(10);
      auto first = volume->OpenInode(first_, &error);
      auto second = volume->OpenInode(second_, &error);
      if (!first || !second) _exit(11);
      auto first_data = first->OpenAttribute(AT_DATA, u"", &error);
      auto second_data = second->OpenAttribute(AT_DATA, u"", &error);
      if (!first_data || !second_data) _exit(11);
      if (quarn::ntfs::MoveClusters(*volume, *first, *first_data, 0, target_, kClusters, 'C') != 0) {
        _exit(12);
      }
      if (quarn::ntfs::MoveClusters(*volume, *second, *second_data, 0, first_lcn_, kClusters, 'C') !=
          0) {
        _exit(13);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  quarn_test::TempDir dir_;
  std::filesystem::path image_;
  uint64_t first_ = 0, second_ = 0;
  int64_t first_lcn_ = 0, target_ = 0;
  std::map<std::string, uint32_t> digests_;
};

TEST_F(GroupCommitTest, KilledAfterReusingFreedClustersLosesNothing) {
  ASSERT_EQ(MoveBothAndDie(), 0);
  DWORD error = 0;
  auto volume = Volume::Acquire(image_.string(), &error);
  ASSERT_TRUE(volume) << error;
  auto check = quarn_test::CheckVolume(*volume);
  EXPECT_TRUE(check.errors.empty()) << check.errors.front();
  EXPECT_EQ(check.leaked, 0u);
  EXPECT_EQ(check.digests, digests_);
  // The first move was made durable before its old clusters took other data.
  const auto runs = quarn_test::RunsOf(*volume, first_);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].lcn, target_);
}

}  // namespace
