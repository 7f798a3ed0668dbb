// The directory pass on a mkntfs volume: files leave the directory zone,
// folders gather in it, and the zone's size follows what could not move.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "front_zone_passes.h"
#include "file_test_util.h"
#include "front_zone_volume.h"
#include "pattern_list.h"

namespace {

using quarn_test::FrontZoneVolume;
using quarn_test::PatternText;
using quarn_test::Pieces;
using quarn_test::Runs;

constexpr uint64_t kFar = 200000;  // far behind everything mkntfs lays down

class DirectoryPass : public FrontZoneVolume {
 protected:
  // Writes path with clusters of content and lays its pieces (vcn, lcn, count).
  std::string Lay(const std::u16string& path, uint64_t clusters,
                  std::initializer_list<std::array<uint64_t, 3>> pieces) {
    const std::string content = PatternText(clusters * kClusterBytes, static_cast<unsigned>(clusters));
    WriteWhole(path, content);
    for (const auto& p : pieces) EXPECT_TRUE(Place(path, p[0], p[1], p[2])) << p[1];
    return content;
  }

  // The first cluster mkntfs leaves free at the front (behind the boot
  // sectors, before the MFT), where files of the tests sit inside the zone.
  uint64_t FrontHole() {
    for (uint64_t lcn = 1; lcn < 64; ++lcn) {
      if (AllFree(lcn, 10)) return lcn;
    }
    ADD_FAILURE() << "mkntfs left no free clusters in front of the MFT";
    return 0;
  }
};

TEST_F(DirectoryPass, FilesLeaveTheZoneAndFoldersComeToTheFront) {
  MakeFolder(u"C:\\Big", 40);
  MakeFolder(u"C:\\Small", 16);
  const uint64_t big = Pieces(RunsOf(u"C:\\Big")).at(0).second;
  const uint64_t small = Pieces(RunsOf(u"C:\\Small")).at(0).second;
  ASSERT_GT(big, small);
  ASSERT_TRUE(Place(u"C:\\Big", 0, kFar, big));
  ASSERT_TRUE(Place(u"C:\\Small", 0, kFar + 100, small));
  // In the hole mkntfs leaves in front of the MFT, inside the zone: split.bin
  // and fixed.bin have their first run there and the rest far out; split.bin
  // is a fragmented file the defragment pass could not fix, fixed.bin one it
  // marked done. zone.bin lies wholly inside, beyond.bin wholly behind.
  const uint64_t hole = FrontHole();
  const std::string split = Lay(u"C:\\split.bin", 10, {{0, hole, 2}, {2, kFar + 300, 8}});
  const std::string fixed = Lay(u"C:\\fixed.bin", 10, {{0, hole + 2, 2}, {2, kFar + 400, 8}});
  const std::string zone = Lay(u"C:\\zone.bin", 2, {{0, hole + 4, 2}});
  const std::string beyond = Lay(u"C:\\beyond.bin", 6, {{0, kFar + 500, 6}});
  const Runs splitRuns{{hole, 2}, {kFar + 300, 10}};
  ASSERT_EQ(RunsOf(u"C:\\split.bin"), splitRuns);
  const auto before = Snapshot();

  job_->optimizeDir = 1;
  job_->freeSpace = 0;
  AnalyzeRoot();
  const ULONGLONG firstZone = job_->directoryZoneClusters;
  ASSERT_GT(firstZone, big + small);
  ASSERT_LE(hole + 6, firstZone);
  RecordOf(u"C:\\fixed.bin")->defragmented = 1;
  const size_t records = Records().size();
  OptimizeDirectoriesPass(job_);
  const ULONGLONG zoneEnd = job_->directoryZoneClusters;

  // Moved whole, in one piece, out of the zone.
  for (const char16_t* path : {u"C:\\zone.bin", u"C:\\fixed.bin"}) {
    const auto pieces = Pieces(RunsOf(path));
    ASSERT_EQ(pieces.size(), 1u) << quarn_test::Narrow(path);
    EXPECT_GE(pieces[0].first, firstZone) << quarn_test::Narrow(path);
  }
  EXPECT_EQ(RunsOf(u"C:\\split.bin"), splitRuns);
  EXPECT_EQ(RunsOf(u"C:\\beyond.bin"), (Runs{{kFar + 500, 6}}));
  // The small folder takes the first free run from the volume start, the
  // hole inside the zone; the big one, which fits in no hole of the zone,
  // still comes from far out to the first free run that holds it.
  EXPECT_EQ(Pieces(RunsOf(u"C:\\Small")), (std::vector<std::pair<uint64_t, uint64_t>>{{hole + 2, small}}));
  EXPECT_LE(hole + 2 + small, zoneEnd);
  const auto bigPieces = Pieces(RunsOf(u"C:\\Big"));
  ASSERT_EQ(bigPieces.size(), 1u);
  EXPECT_LT(bigPieces[0].first, kFar / 100);
  EXPECT_EQ(ReadWhole(u"C:\\zone.bin"), zone);
  EXPECT_EQ(ReadWhole(u"C:\\split.bin"), split);
  EXPECT_EQ(ReadWhole(u"C:\\fixed.bin"), fixed);
  EXPECT_EQ(ReadWhole(u"C:\\beyond.bin"), beyond);

  // Every record was one step of each half of the pass.
  EXPECT_EQ(job_->progressCounter, 2 * records);
  const auto percents = PercentsOf(StageOptimizeDirectories);
  ASSERT_FALSE(percents.empty());
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_GT(percents[i], percents[i - 1]);
  EXPECT_EQ(percents.back(), std::min<ULONGLONG>(99, records * 100 / job_->itemCount));
  ExpectIntact(before);
}

// A folder is only ever moved nearer the volume start: when the first free
// run that holds it lies behind it, it stays where it is.
TEST_F(DirectoryPass, AFolderWithNoRoomInFrontOfItStays) {
  MakeFolder(u"C:\\Tight", 40);
  const uint64_t clusters = Pieces(RunsOf(u"C:\\Tight")).at(0).second;
  uint64_t afterMft = 64;
  while (!AllFree(afterMft, 1)) ++afterMft;
  // The gap left in front of it, like the hole in front of the MFT, is too
  // short for it.
  uint64_t holeEnd = FrontHole();
  while (AllFree(holeEnd, 1)) ++holeEnd;
  ASSERT_LT(holeEnd - FrontHole(), clusters);
  ASSERT_TRUE(AllFree(afterMft, clusters + 4));
  ASSERT_TRUE(Place(u"C:\\Tight", 0, afterMft + 4, clusters));
  const Runs runs = RunsOf(u"C:\\Tight");
  const auto before = Snapshot();
  job_->optimizeDir = 1;
  AnalyzeRoot();
  const ULONGLONG zone = job_->directoryZoneClusters;
  ASSERT_LT(zone, afterMft + 4);
  ULONGLONG metadataFolders = 0;
  for (FileRecord* record : Records()) {
    if (record->isDirectory == 1 && record->mftNumber < 16 && record->firstLcn != 0) {
      metadataFolders += record->clusters;
    }
  }

  PackDirectories(job_);
  EXPECT_EQ(RunsOf(u"C:\\Tight"), runs);
  EXPECT_EQ(MovesStarted(RecordOf(u"C:\\Tight")), 0u);
  EXPECT_EQ(job_->directoryZoneClusters, zone - metadataFolders) << "it still counts in the zone";
  ExpectIntact(before);
}

}  // namespace

namespace {

// Why the folder behind the zone cannot join it.
enum class Hold {
  kNone,         // it can: it moves, and the zone keeps its clusters
  kRefused,      // the volume refuses to move it
  kExcluded,     // the exclusion list names it
  kBusy,         // another program holds it open without sharing while the pass runs
  kLockedEarly,  // already held while the analysis looked at it: the analysis marks it unmovable
};

struct HoldCase {
  const char* name;
  Hold hold;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class UnmovableFolder : public quarn_test::FrontZoneVolume,
                        public ::testing::WithParamInterface<HoldCase> {};

// The folder is fragmented and its name holds "$Extend", so that the
// analysis's locked-file test opens it.
constexpr const char16_t* kFolder = u"C:\\Keep$Extend";

TEST_P(UnmovableFolder, ShrinksTheZoneByItsClustersOnce) {
  const Hold hold = GetParam().hold;
  MakeFolder(kFolder, 40);
  MakeFolder(u"C:\\Other", 16);
  const uint64_t clusters = Pieces(RunsOf(kFolder)).at(0).second;
  ASSERT_EQ(clusters % 2, 0u);
  ASSERT_TRUE(Place(kFolder, 0, kFar, clusters / 2));
  ASSERT_TRUE(Place(kFolder, clusters / 2, kFar + 100, clusters / 2));
  ASSERT_TRUE(Place(u"C:\\Other", 0, kFar + 200, Pieces(RunsOf(u"C:\\Other")).at(0).second));
  const Runs folderRuns = RunsOf(kFolder);
  const Runs otherRuns = RunsOf(u"C:\\Other");
  const auto before = Snapshot();

  if (hold == Hold::kRefused) SetMoveRules("refuse = \\Keep$Extend\n");
  if (hold == Hold::kExcluded) AddPatternEntry(job_->excludeList = NewPatternList(), kFolder);
  HANDLE holder = INVALID_HANDLE_VALUE;
  if (hold == Hold::kLockedEarly) holder = OpenFolder(kFolder, 0);
  job_->optimizeDir = 1;
  job_->freeSpace = 0;
  AnalyzeRoot();
  if (hold == Hold::kBusy) holder = OpenFolder(kFolder, 0);
  ASSERT_EQ(holder == INVALID_HANDLE_VALUE, hold != Hold::kBusy && hold != Hold::kLockedEarly);

  FileRecord* folder = RecordOf(kFolder);
  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(folder->clusters, clusters);
  ASSERT_EQ(folder->fragmented, 1);
  // What the MFT counts for the zone: every folder stream's clusters. The
  // root's own streams are metadata that the volume never moves.
  ULONGLONG allFolders = 0;
  ULONGLONG metadataFolders = 0;
  for (FileRecord* record : Records()) {
    if (record->isDirectory != 1) continue;
    allFolders += record->clusters;
    if (record->mftNumber < 16 && record->firstLcn != 0) metadataFolders += record->clusters;
  }
  ASSERT_GT(metadataFolders, 0u);
  const bool lockedEarly = hold == Hold::kLockedEarly;
  EXPECT_EQ(folder->unmovable, lockedEarly ? 1 : 0);
  EXPECT_EQ(job_->directoryZoneClusters, lockedEarly ? allFolders - clusters : allFolders);

  PackDirectories(job_);
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  const ULONGLONG stays = hold == Hold::kNone ? 0 : clusters;
  EXPECT_EQ(job_->directoryZoneClusters, allFolders - metadataFolders - stays);
  if (hold == Hold::kNone) {
    const auto pieces = Pieces(RunsOf(kFolder));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_LT(pieces[0].first, kFar);
  } else {
    EXPECT_EQ(RunsOf(kFolder), folderRuns);
  }
  EXPECT_NE(RunsOf(u"C:\\Other"), otherRuns) << "the pass goes on with the next folder";
  SetMoveRules("");
  ExpectIntact(before);
}

INSTANTIATE_TEST_SUITE_P(Causes, UnmovableFolder,
                         ::testing::Values(HoldCase{"Movable", Hold::kNone},
                                           HoldCase{"RefusedByTheVolume", Hold::kRefused},
                                           HoldCase{"Excluded", Hold::kExcluded},
                                           HoldCase{"BusyDuringThePass", Hold::kBusy},
                                           HoldCase{"LockedAtTheAnalysis", Hold::kLockedEarly}),
                         [](const ::testing::TestParamInfo<HoldCase>& param) { return param.param.name; });

}  // namespace
