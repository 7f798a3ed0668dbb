// Both front-zone passes, one after the other as a run makes them, on a
// volume of the test-volume builder with a Windows folder, streams, sparse,
// compressed and fragmented files.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "file_test_util.h"
#include "front_zone_passes.h"
#include "front_zone_volume.h"
#include "file_predicates.h"
#include "record_path.h"

namespace {

using quarn_test::EventsOf;
using quarn_test::FrontZoneVolume;
using quarn_test::HookEvent;

class BuiltVolume : public FrontZoneVolume {
 protected:
  void SetUp() override {
    shape_ = "small";
    fields_ = {{"cluster-size", "512"}};
    FrontZoneVolume::SetUp();
  }

  // The percentages of stage, checked to grow and to stay below 100.
  void ExpectGrowingPercents(INT32 stage) {
    const auto percents = PercentsOf(stage);
    EXPECT_FALSE(percents.empty()) << "stage " << stage;
    for (size_t i = 0; i < percents.size(); ++i) {
      EXPECT_LE(percents[i], 99u);
      if (i > 0) {
        EXPECT_GT(percents[i], percents[i - 1]);
      }
    }
  }
};

TEST_F(BuiltVolume, FoldersComeForwardAndTheFrontZonesEndFreeOfFiles) {
  const auto before = Snapshot();
  job_->optimizeDir = 1;
  job_->freeSpace = 1;
  AnalyzeRoot();
  ASSERT_GT(job_->fastAreaClusters, 0u);
  ASSERT_GT(job_->directoryZoneClusters, 0u);
  // The builder leaves the front zones empty: some of its files and folders
  // are laid one after another from the MFT's end on, into the zones and
  // over their end.
  const ULONGLONG zonesEnd = job_->directoryZoneClusters + job_->fastAreaClusters;
  const FileRecord* mft = RecordOf(u"C:\\$MFT");
  ASSERT_NE(mft, nullptr);
  ULONGLONG at = mft->firstLcn + mft->clusters + 1;
  ASSERT_LT(at, zonesEnd);
  std::vector<std::pair<std::u16string, ULONGLONG>> laid;
  for (FileRecord* record : Records()) {
    if (IsMovable(record) == 0 || record->mftNumber < 16 || record->compressedOrSparse == 1 ||
        record->clusters > 40 || quarn_test::Narrow(RecordPathText(record)).find("\\config") != std::string::npos) {
      continue;
    }
    laid.emplace_back(RecordPathText(record), record->clusters);
  }
  size_t placed = 0;
  for (const auto& [path, clusters] : laid) {
    if (at > zonesEnd + 100) break;
    ASSERT_TRUE(AllFree(at, clusters));
    if (!Place(path, 0, at, clusters)) continue;  // a run list the volume will not move whole
    at += clusters + 1;
    ++placed;
  }
  ASSERT_GT(placed, 5u);
  ASSERT_GT(at, zonesEnd) << "the last files lie over the zones' end";
  Reanalyze();
  std::map<const FileRecord*, ULONGLONG> firstLcnBefore;
  for (FileRecord* record : Records()) firstLcnBefore[record] = record->firstLcn;

  quarn_test::ClearHookEvents();
  OptimizeDirectoriesPass(job_);
  ExpectGrowingPercents(StageOptimizeDirectories);
  size_t foldersMoved = 0;
  for (const HookEvent& event : EventsOf("finished")) {
    if (event.record->isDirectory != 1 || event.result != 1) continue;
    ++foldersMoved;
    EXPECT_LT(event.record->firstLcn, firstLcnBefore[event.record])
        << quarn_test::Narrow(RecordPathText(event.record)) << " moved away from the front";
  }
  EXPECT_GT(foldersMoved, 0u);

  quarn_test::ClearHookEvents();
  const ULONGLONG itemCount = job_->itemCount;
  FreeFastAreaPass(job_);
  EXPECT_EQ(job_->itemCount, itemCount);
  ExpectGrowingPercents(StageFreeFastArea);
  std::set<const FileRecord*> refused;
  for (const HookEvent& event : EventsOf("finished")) {
    EXPECT_EQ(event.record->isDirectory, 0) << "folders stay at the front";
    if (event.result == 0) refused.insert(event.record);
  }
  EXPECT_GT(EventsOf("started").size(), refused.size()) << "files were moved out";
  // Whatever movable file still starts in the front zones is one whose move
  // the volume refused.
  const ULONGLONG finalZonesEnd = job_->directoryZoneClusters + job_->fastAreaClusters;
  for (FileRecord* record : Records()) {
    if (record->isDirectory == 1 || IsMovable(record) == 0 || record->firstLcn >= finalZonesEnd) continue;
    EXPECT_EQ(refused.count(record), 1u) << quarn_test::Narrow(RecordPathText(record)) << " at "
                                         << record->firstLcn;
  }
  ExpectIntact(before);
}

}  // namespace
