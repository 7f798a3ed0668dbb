#include <gtest/gtest.h>

#include "ntfs/move.h"
#include "ntfs/move_policy.h"
#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

using quarn::ntfs::MoveClusters;
using quarn::ntfs::Volume;
using quarn_test::TestRun;

class MoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quarn::ntfs::SetMovePolicy(quarn::ntfs::MovePolicy{});
    image_ = quarn_test::MakeNtfsImage(dir_.path(), "m.img", 64);
    DWORD error = 0;
    volume_ = Volume::Acquire(image_.string(), &error);
    ASSERT_TRUE(volume_) << error;
  }
  void TearDown() override {
    quarn::ntfs::SetMovePolicy(std::nullopt);
    quarn::ntfs::SetBootTimeContext(false);
  }

  uint64_t MakeFile(const std::u16string& name, size_t bytes, uint32_t seed) {
    uint64_t mft = quarn_test::CreateEntry(*volume_, FILE_root, name);
    quarn_test::WriteStream(*volume_, mft, 0, quarn_test::PatternBytes(bytes, seed));
    return mft;
  }

  DWORD Move(uint64_t mft, int64_t vcn, int64_t lcn, uint64_t count,
             ATTR_TYPES type = AT_DATA, const std::u16string& name = u"") {
    DWORD error = 0;
    auto inode = volume_->OpenInode(mft, &error);
    if (!inode) return error;
    auto attribute = inode->OpenAttribute(type, name, &error);
    if (!attribute) return error;
    return MoveClusters(*volume_, *inode, *attribute, vcn, lcn, count, 'C');
  }

  // Scatters every cluster of the stream over the volume (every other free
  // cluster from `from`), so that it has one run per cluster.
  void Scatter(uint64_t mft, int64_t from) {
    auto runs = quarn_test::RunsOf(*volume_, mft);
    int64_t clusters = runs.back().vcn + runs.back().length;
    int64_t spot = from;
    for (int64_t v = 0; v < clusters; ++v) {
      spot = quarn_test::FindFree(*volume_, 1, spot) ;
      ASSERT_GE(spot, 0);
      ASSERT_EQ(Move(mft, v, spot, 1), 0u) << "vcn " << v;
      spot += 2;
    }
  }

  void ExpectSound(const std::map<std::string, uint32_t>& digests_before) {
    auto check = quarn_test::CheckVolume(*volume_);
    EXPECT_TRUE(check.errors.empty()) << check.errors.front();
    EXPECT_EQ(check.leaked, 0u);
    EXPECT_EQ(check.digests, digests_before);
  }

  quarn_test::TempDir dir_;
  std::filesystem::path image_;
  std::shared_ptr<Volume> volume_;
};

TEST_F(MoveTest, FragmentedFileBecomesContiguousAndStaysIntact) {
  uint64_t mft = MakeFile(u"frag.bin", 200 * 4096 + 123, 1);
  auto before = quarn_test::CheckVolume(*volume_);
  ASSERT_TRUE(before.errors.empty());
  Scatter(mft, 4000);
  auto runs = quarn_test::RunsOf(*volume_, mft);
  EXPECT_EQ(runs.size(), 201u);
  ExpectSound(before.digests);

  int64_t target = quarn_test::FindFree(*volume_, 201, 8000);
  int64_t vcn = 0;
  for (const TestRun& r : runs) {
    ASSERT_EQ(Move(mft, vcn, target + vcn, static_cast<uint64_t>(r.length)), 0u);
    vcn += r.length;
  }
  runs = quarn_test::RunsOf(*volume_, mft);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].lcn, target);
  ExpectSound(before.digests);

  volume_.reset();
  bool judged_ok = false;
  std::string verdict = quarn_test::OutsideJudge(image_, &judged_ok);
  EXPECT_TRUE(judged_ok) << verdict;
}

}  // namespace
