// The $MFT's own data moved at boot time: record 0, which holds its run list,
// stays the twin of its copy in $MFTMirr, the $MFT's standard information
// (times, security id) is left as it was, and every file stays readable.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

constexpr int64_t kFixed = 16;  // the MFT's first clusters never move

class MftMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quarn::ntfs::SetMovePolicy(quarn::ntfs::MovePolicy{});
    image_ = quarn_test::MakeNtfsImage(dir_.path(), "mft.img", 64);
    DWORD error = 0;
    volume_ = Volume::Acquire(image_.string(), &error);
    ASSERT_TRUE(volume_) << error;
    // Records enough for an MFT well beyond its first clusters.
    const uint64_t folder = quarn_test::CreateEntry(*volume_, FILE_root, u"many", true);
    for (int i = 0; i < 360; ++i) {
      quarn_test::CreateEntry(*volume_, folder, u"f" + std::u16string(1, u'a' + i % 26) +
                                                    std::u16string(1, u'a' + i / 26 % 26));
    }
    file_ = quarn_test::CreateEntry(*volume_, FILE_root, u"content.bin");
    quarn_test::WriteStream(*volume_, file_, 0, quarn_test::PatternBytes(30 * 4096 + 7, 3));
    quarn::ntfs::SetBootTimeContext(true);
  }
  void TearDown() override {
    volume_.reset();
    quarn::ntfs::SetMovePolicy(std::nullopt);
    quarn::ntfs::SetBootTimeContext(false);
  }

  DWORD MoveMft(int64_t vcn, int64_t lcn, uint64_t count) {
    DWORD error = 0;
    auto inode = volume_->OpenInode(FILE_MFT, &error);
    if (!inode) return error;
    auto attribute = inode->OpenAttribute(AT_DATA, u"", &error);
    if (!attribute) return error;
    return MoveClusters(*volume_, *inode, *attribute, vcn, lcn, count, 'C');
  }

  int64_t MftClusters() {
    auto runs = quarn_test::RunsOf(*volume_, FILE_MFT);
    return runs.back().vcn + runs.back().length;
  }

  // The first record of $MFT and of $MFTMirr as they lie on the volume.
  void ReadRecordZero(std::vector<uint8_t>* mft, std::vector<uint8_t>* mirror) {
    ntfs_volume* vol = volume_->vol();
    const uint32_t size = vol->mft_record_size;
    mft->assign(size, 0);
    mirror->assign(size, 0);
    DWORD error = 0;
    ASSERT_TRUE(volume_->ReadRaw(static_cast<uint64_t>(vol->mft_lcn) * vol->cluster_size, mft->data(),
                                 size, &error));
    ASSERT_TRUE(volume_->ReadRaw(static_cast<uint64_t>(vol->mftmirr_lcn) * vol->cluster_size,
                                 mirror->data(), size, &error));
  }

  // The value of the record's $STANDARD_INFORMATION (its times, attributes
  // and security id); empty when the record has none.
  static std::vector<uint8_t> StandardInformation(const std::vector<uint8_t>& record) {
    uint16_t offset = 0;
    std::memcpy(&offset, record.data() + 20, 2);
    while (offset + 24u <= record.size()) {
      uint32_t type = 0, length = 0;
      std::memcpy(&type, record.data() + offset, 4);
      std::memcpy(&length, record.data() + offset + 4, 4);
      if (type == 0xFFFFFFFF || length == 0) break;
      if (type == AT_STANDARD_INFORMATION) {
        uint32_t value_length = 0;
        uint16_t value_offset = 0;
        std::memcpy(&value_length, record.data() + offset + 16, 4);
        std::memcpy(&value_offset, record.data() + offset + 20, 2);
        return std::vector<uint8_t>(record.begin() + offset + value_offset,
                                    record.begin() + offset + value_offset + value_length);
      }
      offset = static_cast<uint16_t>(offset + length);
    }
    return {};
  }

  // Record 0 and its mirror agree, the standard information is what it was,
  // and the volume holds every stream's content.
  void ExpectSound(const std::string& when) {
    std::vector<uint8_t> mft, mirror;
    ReadRecordZero(&mft, &mirror);
    EXPECT_EQ(mft, mirror) << when << ": record 0 and its mirror differ";
    EXPECT_EQ(StandardInformation(mft), information_) << when;
    auto check = quarn_test::CheckVolume(*volume_);
    EXPECT_TRUE(check.errors.empty()) << when << ": " << check.errors.front();
    EXPECT_EQ(check.leaked, 0u) << when;
    EXPECT_EQ(check.digests, digests_) << when;
  }

  void TakeBefore() {
    std::vector<uint8_t> mft, mirror;
    ReadRecordZero(&mft, &mirror);
    information_ = StandardInformation(mft);
    ASSERT_FALSE(information_.empty());
    auto check = quarn_test::CheckVolume(*volume_);
    ASSERT_TRUE(check.errors.empty());
    digests_ = check.digests;
  }

  quarn_test::TempDir dir_;
  std::filesystem::path image_;
  std::shared_ptr<Volume> volume_;
  uint64_t file_ = 0;
  std::vector<uint8_t> information_;
  std::map<std::string, uint32_t> digests_;
};

// The tail is cut into pieces over the volume and then laid back behind the
// first clusters in chunks, as the boot-time pass does; after every move and
// after a remount the volume is whole, and the outside judge agrees.
TEST_F(MftMoveTest, TheTailLeavesAndComesBackWithRecordZeroAndItsMirrorAlike) {
  const int64_t clusters = MftClusters();
  ASSERT_GT(clusters, kFixed + 40);
  const int64_t start = quarn_test::RunsOf(*volume_, FILE_MFT).front().lcn;
  TakeBefore();

  int64_t spot = quarn_test::FindFree(*volume_, 1, 9000);
  for (int64_t vcn = kFixed; vcn < clusters; vcn += 8) {
    const int64_t piece = std::min<int64_t>(8, clusters - vcn);
    spot = quarn_test::FindFree(*volume_, piece, spot);
    ASSERT_EQ(MoveMft(vcn, spot, static_cast<uint64_t>(piece)), 0u) << "vcn " << vcn;
    spot += piece + 3;
  }
  EXPECT_GT(quarn_test::RunsOf(*volume_, FILE_MFT).size(), 4u);
  ExpectSound("scattered");

  ASSERT_EQ(quarn_test::FindFree(*volume_, clusters - kFixed, start + kFixed), start + kFixed);
  for (int64_t vcn = kFixed; vcn < clusters; vcn += 20) {
    const int64_t piece = std::min<int64_t>(20, clusters - vcn);
    ASSERT_EQ(MoveMft(vcn, start + vcn, static_cast<uint64_t>(piece)), 0u) << "vcn " << vcn;
    ExpectSound("gathered up to vcn " + std::to_string(vcn + piece));
  }
  auto runs = quarn_test::RunsOf(*volume_, FILE_MFT);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].lcn, start);

  volume_.reset();
  DWORD error = 0;
  volume_ = Volume::Acquire(image_.string(), &error);
  ASSERT_TRUE(volume_) << error;
  ExpectSound("remounted");
  // New records still go where the MFT says.
  const uint64_t late = quarn_test::CreateEntry(*volume_, FILE_root, u"late.bin");
  quarn_test::WriteStream(*volume_, late, 0, quarn_test::PatternBytes(5000, 9));
  EXPECT_EQ(quarn_test::ReadStream(*volume_, late), quarn_test::PatternBytes(5000, 9));
  EXPECT_EQ(quarn_test::ReadStream(*volume_, file_), quarn_test::PatternBytes(30 * 4096 + 7, 3));
  volume_.reset();
  bool judged_ok = false;
  const std::string verdict = quarn_test::OutsideJudge(image_, &judged_ok);
  EXPECT_TRUE(judged_ok) << verdict;
}

// A move whose run list would no longer fit in record 0 is refused and
// changes nothing: the MFT may not need an attribute list to find itself.
TEST_F(MftMoveTest, ARunListBeyondRecordZeroIsRefused) {
  const uint64_t folder = quarn_test::CreateEntry(*volume_, FILE_root, u"more", true);
  for (int i = 0; i < 700; ++i) {
    quarn_test::CreateEntry(*volume_, folder, u"g" + std::u16string(1, u'a' + i % 26) +
                                                  std::u16string(1, u'a' + i / 26));
  }
  const int64_t clusters = MftClusters();
  TakeBefore();
  // Runs that alternate between two far parts of the volume, so that every
  // one takes several bytes of the record.
  int64_t spots[2] = {quarn_test::FindFree(*volume_, 1, 3000), quarn_test::FindFree(*volume_, 1, 12000)};
  DWORD answer = ERROR_SUCCESS;
  for (int64_t vcn = kFixed; vcn < clusters && answer == ERROR_SUCCESS; ++vcn) {
    int64_t& spot = spots[vcn % 2];
    spot = quarn_test::FindFree(*volume_, 1, spot);
    ASSERT_GE(spot, 0);
    auto before = quarn_test::RunsOf(*volume_, FILE_MFT);
    answer = MoveMft(vcn, spot, 1);
    if (answer != ERROR_SUCCESS) {
      EXPECT_EQ(answer, static_cast<DWORD>(ERROR_ACCESS_DENIED));
      auto after = quarn_test::RunsOf(*volume_, FILE_MFT);
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].lcn, before[i].lcn);
    }
    spot += 2;
  }
  EXPECT_EQ(answer, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "every single-cluster run fitted";
  ExpectSound("refused");
}

}  // namespace
