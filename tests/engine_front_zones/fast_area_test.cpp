// The fast-area pass on a mkntfs volume: the front zones end free of movable
// files, folders stay there while directory optimisation keeps them, and
// what lies right behind the zones is left alone.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "file_test_util.h"
#include "front_zone_passes.h"
#include "front_zone_volume.h"

namespace {

using quarn_test::FrontZoneVolume;
using quarn_test::PatternText;
using quarn_test::Pieces;
using quarn_test::Runs;

class FastArea : public FrontZoneVolume {
 protected:
  // Writes each file with clusters of content, before the first analysis,
  // so that placing them later changes no folder's index.
  void WriteFiles(std::initializer_list<std::pair<const char16_t*, uint64_t>> files) {
    for (const auto& [path, clusters] : files) {
      contents_[path] = PatternText(clusters * kClusterBytes, static_cast<unsigned>(clusters));
      WriteWhole(path, contents_[path]);
    }
  }

  // Analyses with the options given and answers the end of the front zones.
  ULONGLONG ZonesEnd(INT32 optimizeDir) {
    job_->optimizeDir = optimizeDir;
    job_->freeSpace = 1;
    Reanalyze();
    EXPECT_GT(job_->fastAreaClusters, 0u);
    return job_->directoryZoneClusters + job_->fastAreaClusters;
  }

  void ExpectContents() {
    for (const auto& [path, content] : contents_) EXPECT_EQ(ReadWhole(path), content);
  }

  // (first cluster, clusters) of a file moved in one piece behind the zones,
  // and moved once.
  void ExpectMovedOnceBehind(const char16_t* path, ULONGLONG zonesEnd) {
    const auto pieces = Pieces(RunsOf(path));
    ASSERT_EQ(pieces.size(), 1u) << quarn_test::Narrow(path);
    EXPECT_GE(pieces[0].first, zonesEnd) << quarn_test::Narrow(path);
    EXPECT_EQ(MovesStarted(RecordOf(path)), 1u) << quarn_test::Narrow(path);
  }

  std::map<std::u16string, std::string> contents_;
};

struct FolderCase {
  const char* name;
  INT32 optimizeDir;
  std::vector<ULONGLONG> percents;  // stage 7, one step per record moved
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FastAreaFolders : public FastArea, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FastAreaFolders, FrontZonesEndFreeOfMovableRecords) {
  const FolderCase& c = GetParam();
  MakeFolder(u"C:\\Front", 16);
  WriteFiles({{u"C:\\fast.bin", 10}, {u"C:\\last.bin", 2}, {u"C:\\boundary.bin", 4}, {u"C:\\beyond.bin", 4}});
  const ULONGLONG zonesEnd = ZonesEnd(c.optimizeDir);
  // fast.bin and the folder inside the fast area, last.bin starting on its
  // last cluster (and going on far behind), boundary.bin starting on the
  // first cluster behind it.
  const ULONGLONG inside = zonesEnd - 600;
  ASSERT_TRUE(AllFree(inside, 100));
  ASSERT_TRUE(AllFree(zonesEnd - 1, 1100));
  ASSERT_TRUE(Place(u"C:\\fast.bin", 0, inside, 10));
  ASSERT_TRUE(Place(u"C:\\Front", 0, inside + 50, Pieces(RunsOf(u"C:\\Front")).at(0).second));
  ASSERT_TRUE(Place(u"C:\\last.bin", 0, zonesEnd - 1, 1));
  ASSERT_TRUE(Place(u"C:\\last.bin", 1, zonesEnd + 500, 1));
  ASSERT_TRUE(Place(u"C:\\boundary.bin", 0, zonesEnd, 4));
  ASSERT_TRUE(Place(u"C:\\beyond.bin", 0, zonesEnd + 1000, 4));
  const Runs folderRuns = RunsOf(u"C:\\Front");
  const auto before = Snapshot();
  ASSERT_EQ(ZonesEnd(c.optimizeDir), zonesEnd);
  const ULONGLONG itemCount = job_->itemCount;
  quarn_test::ClearHookEvents();

  FreeFastAreaPass(job_);
  ExpectMovedOnceBehind(u"C:\\fast.bin", zonesEnd);
  ExpectMovedOnceBehind(u"C:\\last.bin", zonesEnd);
  if (c.optimizeDir == 1) {
    EXPECT_EQ(RunsOf(u"C:\\Front"), folderRuns);
  } else {
    ExpectMovedOnceBehind(u"C:\\Front", zonesEnd);
  }
  EXPECT_EQ(RunsOf(u"C:\\boundary.bin"), (Runs{{zonesEnd, 4}}));
  EXPECT_EQ(RunsOf(u"C:\\beyond.bin"), (Runs{{zonesEnd + 1000, 4}}));
  EXPECT_EQ(PercentsOf(StageFreeFastArea), c.percents);
  EXPECT_EQ(job_->itemCount, itemCount);
  ExpectContents();
  ExpectIntact(before);
}

INSTANTIATE_TEST_SUITE_P(
    DirectoryOptimisation, FastAreaFolders,
    ::testing::Values(FolderCase{"OnKeepsFolders", 1, {50, 99}},
                      FolderCase{"OffMovesThem", 0, {33, 66, 99}}),
    [](const ::testing::TestParamInfo<FolderCase>& param) { return param.param.name; });

// The first file moved out lands right behind the zones and is not taken
// for one still inside them.
TEST_F(FastArea, FilesLandRightBehindTheZonesAndMoveOnce) {
  WriteFiles({{u"C:\\one.bin", 6}, {u"C:\\two.bin", 3}});
  const ULONGLONG zonesEnd = ZonesEnd(1);
  ASSERT_TRUE(AllFree(zonesEnd - 500, 600));
  ASSERT_TRUE(Place(u"C:\\one.bin", 0, zonesEnd - 500, 6));
  ASSERT_TRUE(Place(u"C:\\two.bin", 0, zonesEnd - 400, 3));
  const auto before = Snapshot();
  ASSERT_EQ(ZonesEnd(1), zonesEnd);
  quarn_test::ClearHookEvents();

  FreeFastAreaPass(job_);
  EXPECT_EQ(RunsOf(u"C:\\one.bin"), (Runs{{zonesEnd, 6}}));
  EXPECT_EQ(RunsOf(u"C:\\two.bin"), (Runs{{zonesEnd + 6, 3}}));
  EXPECT_EQ(MovesStarted(RecordOf(u"C:\\one.bin")), 1u);
  EXPECT_EQ(MovesStarted(RecordOf(u"C:\\two.bin")), 1u);
  ExpectContents();
  ExpectIntact(before);
}

}  // namespace
