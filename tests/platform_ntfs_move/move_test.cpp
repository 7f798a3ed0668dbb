#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ntfs/move.h"
#include "device/move_count.h"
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

  // Moves the start of a file's data as a volume mapped to another drive.
  DWORD MoveClustersOn(char drive, uint64_t mft, int64_t lcn, uint64_t count) {
    DWORD error = 0;
    auto inode = volume_->OpenInode(mft, &error);
    if (!inode) return error;
    auto attribute = inode->OpenAttribute(AT_DATA, u"", &error);
    if (!attribute) return error;
    return MoveClusters(*volume_, *inode, *attribute, 0, lcn, count, drive);
  }

  // Scatters every cluster of the stream over the volume (every other free
  // cluster from `from`), so that it has one run per cluster. Grouped, the
  // moves join one change, committed (and synced) once at the end.
  void Scatter(uint64_t mft, int64_t from, bool grouped = false) {
    auto lock = volume_->Lock();
    std::unique_ptr<quarn::ntfs::ChangeScope> group;
    if (grouped) group = volume_->BeginChange();
    auto runs = quarn_test::RunsOf(*volume_, mft);
    int64_t clusters = runs.back().vcn + runs.back().length;
    int64_t spot = from;
    for (int64_t v = 0; v < clusters; ++v) {
      spot = quarn_test::FindFree(*volume_, 1, spot) ;
      ASSERT_GE(spot, 0);
      ASSERT_EQ(Move(mft, v, spot, 1), 0u) << "vcn " << v;
      spot += 2;
    }
    DWORD error = 0;
    if (group) {
      ASSERT_TRUE(group->Commit(&error)) << error;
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

// The machine's policy file: read for the machine the process is on, again
// for another machine or after ReloadMovePolicy; a malformed file refuses.
TEST(MovePolicyFile, FollowsTheMachineAndReloads) {
  quarn_test::TempDir first, second;
  const char* old = getenv("QUARN_MACHINE");
  const std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
  auto write = [](const std::filesystem::path& dir, const std::string& text) {
    std::ofstream(dir / "move_policy.ini", std::ios::trunc) << text;
  };
  auto taken = [](std::string* error) {
    std::vector<std::pair<uint64_t, uint64_t>> clusters =
        quarn::ntfs::CurrentMovePolicy(error)->taken_clusters;
    return clusters.empty() ? uint64_t{0} : clusters.front().first;
  };
  std::string error;
  write(first.path(), "taken = 100 5\n");
  setenv("QUARN_MACHINE", first.path().c_str(), 1);
  EXPECT_EQ(taken(&error), 100u);
  EXPECT_EQ(error, "");

  setenv("QUARN_MACHINE", second.path().c_str(), 1);  // no file: the defaults
  EXPECT_EQ(taken(&error), 0u);
  EXPECT_EQ(quarn::ntfs::CurrentMovePolicy(&error)->metadata_records_below, 16u);

  write(first.path(), "taken = 200 5\n");
  setenv("QUARN_MACHINE", first.path().c_str(), 1);
  EXPECT_EQ(taken(&error), 200u) << "back on the first machine, its file as it is now";

  write(first.path(), "taken = 300 5\n");
  quarn::ntfs::ReloadMovePolicy();
  EXPECT_EQ(taken(&error), 300u);

  write(first.path(), "taken = 300\n");
  quarn::ntfs::ReloadMovePolicy();
  taken(&error);
  EXPECT_NE(error.find("move_policy.ini: line 1"), std::string::npos) << error;

  if (previous) {
    setenv("QUARN_MACHINE", previous->c_str(), 1);
  } else {
    unsetenv("QUARN_MACHINE");
  }
  quarn::ntfs::ReloadMovePolicy();
}

TEST_F(MoveTest, FragmentedFileBecomesContiguousAndStaysIntact) {
  uint64_t mft = MakeFile(u"frag.bin", 200 * 4096 + 123, 1);
  auto before = quarn_test::CheckVolume(*volume_);
  ASSERT_TRUE(before.errors.empty());
  Scatter(mft, 4000, /*grouped=*/true);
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


// The clusters and moves the count file holds (written when a device closes).
std::pair<uint64_t, uint64_t> ReadMoveCount(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t clusters = 0, moves = 0;
  in >> clusters >> moves;
  return {clusters, moves};
}

// The benchmarks' count of moved clusters takes the moves that committed,
// not the refused ones, and reaches its file when the volume closes.
TEST_F(MoveTest, MovedClusterCountTakesCommittedMovesOnly) {
  const std::filesystem::path file = dir_.path() / "moved.txt";
  setenv("QUARN_MOVE_COUNT_FILE", file.c_str(), 1);
  quarn::ntfs::ReportMovedClusters();
  const auto before = ReadMoveCount(file);
  uint64_t mft = MakeFile(u"count.bin", 80 * 4096, 3);
  int64_t target = quarn_test::FindFree(*volume_, 80, 9000);
  ASSERT_GE(target, 0);
  {
    auto lock = volume_->Lock();
    ASSERT_EQ(Move(mft, 0, target, 50), 0u);
    ASSERT_EQ(Move(mft, 50, target + 50, 30), 0u);
    EXPECT_EQ(Move(mft, 0, target + 50, 10), static_cast<DWORD>(ERROR_INVALID_PARAMETER))
        << "a target in use is refused";
  }
  volume_.reset();
  const auto after = ReadMoveCount(file);
  unsetenv("QUARN_MOVE_COUNT_FILE");
  EXPECT_EQ(after.first - before.first, 80u);
  EXPECT_EQ(after.second - before.second, 2u);
}

TEST_F(MoveTest, RefusalsChangeNothing) {
  uint64_t file = MakeFile(u"plain.bin", 20 * 4096, 2);
  uint64_t sparse = quarn_test::CreateEntry(*volume_, FILE_root, u"sparse.bin");
  quarn_test::WriteStream(*volume_, sparse, 0, quarn_test::PatternBytes(10 * 4096, 3));
  quarn_test::WriteStream(*volume_, sparse, 20 * 4096, quarn_test::PatternBytes(10 * 4096, 4));
  uint64_t pagefile = MakeFile(u"PageFile.sys", 8 * 4096, 5);
  uint64_t windows = quarn_test::CreateEntry(*volume_, FILE_root, u"Windows", true);
  uint64_t system32 = quarn_test::CreateEntry(*volume_, windows, u"System32", true);
  uint64_t config = quarn_test::CreateEntry(*volume_, system32, u"config", true);
  uint64_t hive = quarn_test::CreateEntry(*volume_, config, u"SYSTEM");
  quarn_test::WriteStream(*volume_, hive, 0, quarn_test::PatternBytes(8 * 4096, 6));
  uint64_t locked = MakeFile(u"locked.bin", 8 * 4096, 7);
  auto sparse_runs = quarn_test::RunsOf(*volume_, sparse);
  ASSERT_EQ(sparse_runs.size(), 3u);
  ASSERT_EQ(sparse_runs[1].lcn, -1);

  quarn::ntfs::MovePolicy policy;
  policy.refused_paths.push_back(u"\\LOCKED.bin");
  policy.taken_clusters.emplace_back(12000, 4);
  quarn::ntfs::SetMovePolicy(policy);

  const int64_t total = static_cast<int64_t>(volume_->total_clusters());
  const int64_t free_spot = quarn_test::FindFree(*volume_, 64, 9000);
  const int64_t own_lcn = quarn_test::RunsOf(*volume_, file)[0].lcn;
  struct Case {
    const char* what;
    uint64_t mft;
    int64_t vcn, lcn;
    uint64_t count;
    DWORD expected;
  };
  const Case cases[] = {
      {"target in use (the file's own clusters)", file, 0, own_lcn + 1, 4, ERROR_INVALID_PARAMETER},
      {"target partly in use", file, 0, own_lcn - 2, 4, ERROR_INVALID_PARAMETER},
      {"target taken just before the move", file, 0, 11998, 4, ERROR_INVALID_PARAMETER},
      {"range past the stream's end", file, 18, free_spot, 3, ERROR_INVALID_PARAMETER},
      {"start past the stream's end", file, 20, free_spot, 1, ERROR_INVALID_PARAMETER},
      {"target past the volume's end", file, 0, total - 2, 4, ERROR_INVALID_PARAMETER},
      {"range over a hole", sparse, 5, free_spot, 10, ERROR_INVALID_PARAMETER},
      {"$LogFile", FILE_LogFile, 0, free_spot, 1, ERROR_ACCESS_DENIED},
      {"$MFT while Windows runs", FILE_MFT, 1, free_spot, 1, ERROR_ACCESS_DENIED},
      {"$MFT's first cluster", FILE_MFT, 0, free_spot, 1, ERROR_ACCESS_DENIED},
      {"$MFTMirr", FILE_MFTMirr, 0, free_spot, 1, ERROR_ACCESS_DENIED},
      {"the paging file", pagefile, 0, free_spot, 8, ERROR_ACCESS_DENIED},
      {"a registry hive", hive, 0, free_spot, 8, ERROR_ACCESS_DENIED},
      {"a file the policy refuses", locked, 0, free_spot, 8, ERROR_ACCESS_DENIED},
  };
  auto before = quarn_test::CheckVolume(*volume_);
  ASSERT_TRUE(before.errors.empty());
  for (const Case& c : cases) {
    auto runs_before = quarn_test::RunsOf(*volume_, c.mft);
    EXPECT_EQ(Move(c.mft, c.vcn, c.lcn, c.count), c.expected) << c.what;
    auto runs_after = quarn_test::RunsOf(*volume_, c.mft);
    ASSERT_EQ(runs_after.size(), runs_before.size()) << c.what;
    for (size_t i = 0; i < runs_after.size(); ++i) EXPECT_EQ(runs_after[i].lcn, runs_before[i].lcn);
  }
  ExpectSound(before.digests);

  // The real pieces of a sparse file move; its hole stays a hole. The boot-
  // time program may move the paging file and the hives.
  EXPECT_EQ(Move(sparse, 20, free_spot, 10), 0u);
  sparse_runs = quarn_test::RunsOf(*volume_, sparse);
  ASSERT_EQ(sparse_runs.size(), 3u);
  EXPECT_EQ(sparse_runs[1].lcn, -1);
  EXPECT_EQ(sparse_runs[2].lcn, free_spot);
  quarn::ntfs::SetBootTimeContext(true);
  EXPECT_EQ(Move(pagefile, 0, free_spot + 10, 8), 0u);
  EXPECT_EQ(Move(hive, 0, free_spot + 20, 8), 0u);
  EXPECT_EQ(Move(locked, 0, free_spot + 30, 8), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ExpectSound(before.digests);
}

// Without paths of its own in the policy, a move looks only at the places
// the rules for a running Windows name: the root's paging and hibernation
// files and the files directly in the Windows folder's system32\config.
// Names spelled in any case are found there; files one folder off are not.
TEST_F(MoveTest, WindowsRulesFindTheirFilesAndOnlyThem) {
  auto folder = [this](uint64_t parent, const char16_t* name) {
    return quarn_test::CreateEntry(*volume_, parent, name, true);
  };
  auto file = [this](uint64_t parent, const char16_t* name, uint32_t seed) {
    uint64_t mft = quarn_test::CreateEntry(*volume_, parent, name);
    quarn_test::WriteStream(*volume_, mft, 0, quarn_test::PatternBytes(4 * 4096, seed));
    return mft;
  };
  const uint64_t windows = folder(FILE_root, u"WINDOWS");
  const uint64_t system32 = folder(windows, u"system32");
  const uint64_t config = folder(system32, u"CoNfIg");
  const uint64_t below = folder(config, u"RegBack");
  const uint64_t other_system32 = folder(folder(FILE_root, u"Backup"), u"System32");
  const uint64_t other_config = folder(other_system32, u"config");
  const uint64_t near_miss = folder(folder(windows, u"xsystem32"), u"config");
  const uint64_t not_config = folder(system32, u"configs");
  const uint64_t root_config = folder(FILE_root, u"config");
  const uint64_t data = folder(FILE_root, u"Data");
  struct Case {
    const char* what;
    uint64_t mft;
    DWORD expected;
  };
  const Case cases[] = {
      {"a hive", file(config, u"SOFTWARE", 1), ERROR_ACCESS_DENIED},
      {"a hive's log", file(config, u"software.LOG1", 2), ERROR_ACCESS_DENIED},
      {"the paging file", file(FILE_root, u"pagefile.SYS", 3), ERROR_ACCESS_DENIED},
      {"the hibernation file", file(FILE_root, u"HiberFil.sys", 4), ERROR_ACCESS_DENIED},
      {"a file below the hive folder", file(below, u"SOFTWARE", 5), ERROR_SUCCESS},
      {"a hive folder outside the Windows folder", file(other_config, u"SYSTEM", 6), ERROR_SUCCESS},
      {"a folder whose name ends in system32", file(near_miss, u"SYSTEM", 7), ERROR_SUCCESS},
      {"a folder whose name starts with config", file(not_config, u"SYSTEM", 8), ERROR_SUCCESS},
      {"a config folder in the root", file(root_config, u"SYSTEM", 9), ERROR_SUCCESS},
      {"a paging file's name in a folder", file(data, u"pagefile.sys", 10), ERROR_SUCCESS},
      {"an ordinary file", file(data, u"report.txt", 11), ERROR_SUCCESS},
  };
  auto before = quarn_test::CheckVolume(*volume_);
  ASSERT_TRUE(before.errors.empty());
  int64_t spot = quarn_test::FindFree(*volume_, 4 * 16, 9000);
  ASSERT_GE(spot, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(Move(c.mft, 0, spot, 4), c.expected) << c.what;
    if (c.expected == ERROR_SUCCESS) spot += 4;
  }
  // On another drive than the Windows folder's, only the root's files stay.
  EXPECT_EQ(MoveClustersOn('D', cases[0].mft, spot, 4), 0u) << "a hive on drive D:";
  EXPECT_EQ(MoveClustersOn('D', cases[2].mft, spot + 4, 4), static_cast<DWORD>(ERROR_ACCESS_DENIED))
      << "the paging file on drive D:";
  ExpectSound(before.digests);
}

TEST_F(MoveTest, CompressedStreamsMoveWholeUnits) {
  uint64_t folder = quarn_test::CreateEntry(*volume_, FILE_root, u"packed", true);
  {
    auto lock = volume_->Lock();
    DWORD error = 0;
    auto dir = volume_->OpenInode(folder, &error);
    auto scope = volume_->BeginChange();
    dir->inode()->flags = static_cast<FILE_ATTR_FLAGS>(dir->inode()->flags | FILE_ATTR_COMPRESSED);
    ntfs_inode_mark_dirty(dir->inode());
    NVolSetCompression(volume_->vol());
    ASSERT_TRUE(scope->Commit(&error));
  }
  uint64_t mft = quarn_test::CreateEntry(*volume_, folder, u"logs.txt");
  // Units that compress (text) and units that do not (noise), in turn.
  std::vector<uint8_t> data;
  for (int unit = 0; unit < 6; ++unit) {
    std::vector<uint8_t> piece = quarn_test::PatternBytes(65536, 20 + unit);
    if (unit % 2 == 0) {
      for (size_t i = 0; i < piece.size(); ++i) piece[i] = "line of a log\n"[i % 14];
    }
    data.insert(data.end(), piece.begin(), piece.end());
  }
  quarn_test::WriteStream(*volume_, mft, 0, data);
  auto runs = quarn_test::RunsOf(*volume_, mft);
  bool has_hole = false;
  for (const auto& r : runs) has_hole |= r.lcn == -1;
  ASSERT_TRUE(has_hole) << "the text units should have compressed";
  auto before = quarn_test::CheckVolume(*volume_);

  // Units of 16 clusters: 0..15 compressed into its first cluster, 16..31
  // stored whole, 32..47 compressed again.
  ASSERT_EQ(runs[0].length, 1);
  ASSERT_EQ(runs[1].lcn, -1);
  ASSERT_GE(runs[2].length, 17);
  const int64_t spot = quarn_test::FindFree(*volume_, 200, 9000);
  EXPECT_EQ(Move(mft, 16, spot, 8), static_cast<DWORD>(ERROR_INVALID_PARAMETER));  // half a unit
  EXPECT_EQ(Move(mft, 17, spot, 16), static_cast<DWORD>(ERROR_INVALID_PARAMETER));  // off a unit
  EXPECT_EQ(Move(mft, 0, spot, 2), static_cast<DWORD>(ERROR_INVALID_PARAMETER));  // into the hole
  EXPECT_EQ(Move(mft, 16, spot, 17), 0u);  // a whole unit and the real part of the next
  EXPECT_EQ(Move(mft, 0, spot + 17, 1), 0u);
  ExpectSound(before.digests);
  EXPECT_EQ(quarn_test::ReadStream(*volume_, mft), data);
}

TEST_F(MoveTest, StreamOfMoreThanAThousandRunsGathersIntoOne) {
  uint64_t mft = MakeFile(u"many.bin", 1100 * 4096, 9);
  auto before = quarn_test::CheckVolume(*volume_);
  Scatter(mft, 2000, /*grouped=*/true);
  ASSERT_EQ(quarn_test::RunsOf(*volume_, mft).size(), 1100u);
  {
    auto lock = volume_->Lock();
    DWORD error = 0;
    auto inode = volume_->OpenInode(mft, &error);
    EXPECT_TRUE(NInoAttrList(inode->inode()));  // the runs need extension records
  }
  ExpectSound(before.digests);
  const int64_t target = quarn_test::FindFree(*volume_, 1100, 0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(Move(mft, 0, target, 1100), 0u);
  auto runs = quarn_test::RunsOf(*volume_, mft);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].lcn, target);
  ExpectSound(before.digests);
  volume_.reset();
  DWORD error = 0;
  volume_ = Volume::Acquire(image_.string(), &error);
  ASSERT_TRUE(volume_);
  ExpectSound(before.digests);
  volume_.reset();
  bool judged_ok = false;
  std::string verdict = quarn_test::OutsideJudge(image_, &judged_ok);
  EXPECT_TRUE(judged_ok) << verdict;
}

TEST_F(MoveTest, DirectoryIndexAndBootTimeMftMove) {
  uint64_t folder = quarn_test::CreateEntry(*volume_, FILE_root, u"folder", true);
  for (int i = 0; i < 80; ++i) {
    quarn_test::CreateEntry(*volume_, folder, u"entry-with-a-long-name-" +
                                                  std::u16string(1, u'A' + i % 26) +
                                                  std::u16string(1, u'a' + i / 26));
  }
  auto index = quarn_test::RunsOf(*volume_, folder, AT_INDEX_ALLOCATION, u"$I30");
  ASSERT_FALSE(index.empty());
  auto mft_runs = quarn_test::RunsOf(*volume_, FILE_MFT);
  const int64_t mft_clusters = mft_runs.back().vcn + mft_runs.back().length;
  ASSERT_GT(mft_clusters, 1);
  auto before = quarn_test::CheckVolume(*volume_);

  const int64_t spot = quarn_test::FindFree(*volume_, 400, 9000);
  const int64_t index_clusters = index.back().vcn + index.back().length;
  ASSERT_EQ(Move(folder, 0, spot, static_cast<uint64_t>(index_clusters), AT_INDEX_ALLOCATION,
                 u"$I30"),
            0u);
  EXPECT_EQ(quarn_test::RunsOf(*volume_, folder, AT_INDEX_ALLOCATION, u"$I30")[0].lcn, spot);

  quarn::ntfs::SetBootTimeContext(true);
  EXPECT_EQ(Move(FILE_MFT, 0, spot + 100, 1), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_EQ(Move(FILE_MFT, 1, spot + 101, static_cast<uint64_t>(mft_clusters - 1)), 0u);
  ExpectSound(before.digests);

  // The volume still works after a remount: names resolve, new records fit.
  volume_.reset();
  DWORD error = 0;
  volume_ = Volume::Acquire(image_.string(), &error);
  ASSERT_TRUE(volume_);
  ExpectSound(before.digests);
  {
    auto lock = volume_->Lock();
    auto dir = volume_->OpenInode(folder, &error);
    std::u16string name = u"entry-with-a-long-name-Qa";
    std::vector<ntfschar> text(name.begin(), name.end());
    EXPECT_NE(ntfs_inode_lookup_by_name(dir->inode(), text.data(), static_cast<int>(text.size())),
              static_cast<u64>(-1));
  }
  uint64_t late = MakeFile(u"late.bin", 5000, 10);
  EXPECT_EQ(quarn_test::ReadStream(*volume_, late), quarn_test::PatternBytes(5000, 10));
  volume_.reset();
  bool judged_ok = false;
  std::string verdict = quarn_test::OutsideJudge(image_, &judged_ok);
  EXPECT_TRUE(judged_ok) << verdict;
}

}  // namespace
