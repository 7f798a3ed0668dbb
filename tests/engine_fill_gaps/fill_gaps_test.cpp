// The fill-gaps pass on mapped volumes: files laid out around a free run of
// known size, the pass run after the analysis, and the layout, the volume's
// soundness and every stream's content checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fill_gaps_pass.h"
#include "gap_candidate_index.h"
#include "file_tree.h"
#include "mover_volume.h"
#include "recording_hooks.h"
#include "volume_fixture.h"
#include "file_predicates.h"

namespace {

using quarn_test::ClearHookEvents;
using quarn_test::EventsOf;
using quarn_test::PatternText;

using Runs = std::vector<std::pair<uint64_t, uint64_t>>;

// A free run [first, second) of the volume bitmap.
using FreeRun = std::pair<uint64_t, uint64_t>;

class FillGaps : public quarn_test::MoverVolume {
 protected:
  void TearDown() override {
    quarn_test::g_onStatus = nullptr;
    ClearHookEvents();
    MoverVolume::TearDown();
  }

  // Every free run of the volume bitmap, in volume order.
  std::vector<FreeRun> FreeRuns() {
    std::vector<FreeRun> runs;
    std::vector<BYTE> answer(16 + 4096);
    uint64_t position = 0;
    bool inRun = false;
    uint64_t runStart = 0;
    for (;;) {
      STARTING_LCN_INPUT_BUFFER request{};
      request.StartingLcn.QuadPart = static_cast<LONGLONG>(position);
      DWORD returned = 0;
      const BOOL ok = DeviceIoControl(job_->volume, FSCTL_GET_VOLUME_BITMAP, &request, sizeof request,
                                      answer.data(), static_cast<DWORD>(answer.size()), &returned, nullptr);
      const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
      EXPECT_TRUE(error == ERROR_SUCCESS || error == ERROR_MORE_DATA) << error;
      if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return runs;
      const auto* bitmap = reinterpret_cast<const VOLUME_BITMAP_BUFFER*>(answer.data());
      const uint64_t pageStart = static_cast<uint64_t>(bitmap->StartingLcn.QuadPart);
      const uint64_t volumeEnd = pageStart + static_cast<uint64_t>(bitmap->BitmapSize.QuadPart);
      const uint64_t pageEnd = std::min(volumeEnd, pageStart + (returned - 16) * 8);
      for (uint64_t lcn = pageStart; lcn < pageEnd; ++lcn) {
        const uint64_t bit = lcn - pageStart;
        const bool used = (answer[16 + bit / 8] >> (bit % 8)) & 1;
        if (!used && !inRun) runStart = lcn;
        if (used && inRun) runs.emplace_back(runStart, lcn);
        inRun = !used;
      }
      position = pageEnd;
      if (error == ERROR_SUCCESS || position >= volumeEnd) {
        if (inRun) runs.emplace_back(runStart, position);
        return runs;
      }
    }
  }

  // Where the pass begins to look for gaps: the end of the front zones (the
  // fast area and the directories' clusters) as the analysis sets them. A
  // scratch analysis finds it; the job is then reset for the real one. (A
  // root without files of its own gives no model, hence the small resident
  // file first.)
  uint64_t Base() {
    WriteWhole(u"C:\\note.txt", "resident");
    AnalyzeRoot();
    zonesEnd_ = job_->fastAreaClusters + job_->directoryZoneClusters;
    ReleaseJobData(job_, 0);
    HANDLE volume = job_->volume;
    const ULONGLONG totalClusters = job_->totalClusters;
    const ULONGLONG bytesPerCluster = job_->bytesPerCluster;
    InitJob(job_, 0);
    job_->volume = volume;
    job_->totalClusters = totalClusters;
    job_->bytesPerCluster = bytesPerCluster;
    EXPECT_GT(zonesEnd_, 0u);
    return zonesEnd_;
  }

  // The free runs the pass sees: those at or above the front zones' end,
  // cut to begin there.
  std::vector<FreeRun> Gaps() {
    std::vector<FreeRun> gaps;
    for (FreeRun run : FreeRuns()) {
      if (run.second <= zonesEnd_) continue;
      run.first = std::max(run.first, zonesEnd_);
      gaps.push_back(run);
    }
    return gaps;
  }

  // Writes path with clusters of distinct content and moves it whole to lcn.
  void Lay(const std::u16string& path, uint64_t clusters, uint64_t lcn) {
    ASSERT_TRUE(AllFree(lcn, clusters)) << lcn;
    WriteWhole(path, PatternText(clusters * kClusterBytes, static_cast<unsigned>(clusters + lcn)));
    ASSERT_TRUE(Place(path, 0, lcn, clusters)) << lcn;
    ASSERT_EQ(RunsOf(path), (Runs{{lcn, clusters}}));
  }

  // The analysis and the pass, with the volume checked for soundness and
  // every stream's content compared before and after.
  void RunPass() {
    const auto before = Snapshot();
    AnalyzeRoot();
    // The files laid since Base() must not have moved the zones.
    EXPECT_EQ(job_->fastAreaClusters + job_->directoryZoneClusters, zonesEnd_);
    ClearHookEvents();
    FillGapsPass(job_);
    ExpectIntact(before);
  }

  std::vector<ULONGLONG> ProgressOfStage6() {
    std::vector<ULONGLONG> percents;
    for (const auto& e : EventsOf("progress")) {
      EXPECT_EQ(e.stage, StageFillGaps);
      percents.push_back(e.percent);
    }
    return percents;
  }

  uint64_t zonesEnd_ = 0;
};

// Where a file of a case lies, in clusters from the base (the front zones'
// end, where the first gap the pass sees begins); kElsewhere: anywhere but
// in the gap.
constexpr int64_t kElsewhere = -1;
// The metadata of a fresh volume lies above the first gap and counts as
// movable, but the file system refuses to move it, so each of its files
// that gets picked takes its room in a gap ($Bitmap: 80 clusters; 9, 8, 8
// and 5 for the others that fit). The test files lie far above it, so that
// among equal sizes they are met first.
constexpr uint64_t kHigh = 198000;

struct LaidFile {
  std::u16string path;
  uint64_t clusters;
  uint64_t at;    // from the base
  int64_t after;  // from the base after the pass, or kElsewhere
};

struct GapCase {
  const char* name;
  std::vector<LaidFile> files;
  std::string moveRules;
  uint64_t gapStart, gapEnd;    // the first free run, from the base
  uint64_t freeStart, freeEnd;  // what of it is still free after the pass
};

class FillGapCases : public FillGaps, public ::testing::WithParamInterface<GapCase> {};

TEST_P(FillGapCases, LargestFittingFileFromAboveFirstThenTheRoomBehindIt) {
  const GapCase& c = GetParam();
  const uint64_t base = Base();
  for (const LaidFile& f : c.files) Lay(f.path, f.clusters, base + f.at);
  SetMoveRules(c.moveRules);
  ASSERT_EQ(Gaps().front(), (FreeRun{base + c.gapStart, base + c.gapEnd}));

  RunPass();

  for (const LaidFile& f : c.files) {
    SCOPED_TRACE(std::string(f.path.begin(), f.path.end()));
    const Runs runs = RunsOf(f.path);
    ASSERT_EQ(runs.size(), 1u);
    if (f.after == kElsewhere) {
      EXPECT_TRUE(runs[0].first >= base + c.gapEnd || runs[0].first + f.clusters <= base + c.gapStart)
          << runs[0].first;
    } else {
      EXPECT_EQ(runs[0], (std::pair<uint64_t, uint64_t>{base + static_cast<uint64_t>(f.after), f.clusters}));
    }
    FileRecord* record = RecordOf(f.path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->firstLcn, runs[0].first);
    EXPECT_EQ(FindRecordByLcn(runs[0].first, job_), record);
  }
  // Exactly [freeStart, freeEnd) of the gap is still free.
  if (c.freeEnd > c.freeStart) {
    EXPECT_TRUE(AllFree(base + c.freeStart, c.freeEnd - c.freeStart));
  }
  if (c.freeStart > c.gapStart) {
    EXPECT_FALSE(AllFree(base + c.freeStart - 1, 1));
  }
  if (c.freeEnd < c.gapEnd) {
    EXPECT_FALSE(AllFree(base + c.freeEnd, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    HundredClusterGap, FillGapCases,
    ::testing::Values(
        // 80 goes to the gap's start and 20 right behind it; 120 does not fit.
        GapCase{"EightyThenTwenty",
                {{u"C:\\wall120.bin", 120, 100, 100},
                 {u"C:\\f80.bin", 80, kHigh, 0},
                 {u"C:\\f20.bin", 20, kHigh + 200, 80}},
                "", 0, 100, 100, 100},
        // 80 is placed; 30 does not fit the 20 left, which stay free.
        GapCase{"EightyAndTheRestFree",
                {{u"C:\\wall120.bin", 120, 100, 100},
                 {u"C:\\f80.bin", 80, kHigh, 0},
                 {u"C:\\f30.bin", 30, kHigh + 200, kElsewhere}},
                "", 0, 100, 80, 100},
        // A file that cannot move still takes its room: the next one goes
        // behind that room, which stays free.
        GapCase{"RefusedFileKeepsItsRoom",
                {{u"C:\\wall120.bin", 120, 100, 100},
                 {u"C:\\locked85.bin", 85, kHigh, kHigh},
                 {u"C:\\f15.bin", 15, kHigh + 200, 85},
                 {u"C:\\f10.bin", 10, kHigh + 400, kElsewhere}},
                "refuse = \\locked85.bin\n", 0, 100, 0, 85},
        // A file below the gap is never moved up into it.
        GapCase{"FileBelowStays",
                {{u"C:\\below20.bin", 20, 0, 0}, {u"C:\\wall120.bin", 120, 120, 120}},
                "", 20, 120, 20, 120}),
    [](const ::testing::TestParamInfo<GapCase>& param) { return std::string(param.param.name); });

// A 50-cluster gap below a solid stretch of a large file and a small one
// behind it; a second small file of the same size lies far above. The
// volume has 327,679 clusters: stretches of 16,380 clusters and more are kept.
struct StretchCase {
  uint64_t largeClusters;
  bool kept;
};

class LongStretch : public FillGaps, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(LongStretch, KeepsTheFilesWhollyInsideIt) {
  const uint64_t largeClusters = GetParam().largeClusters;
  const bool kept = GetParam().kept;
  const uint64_t base = Base();
  Lay(u"C:\\large.bin", largeClusters, base + 50);
  Lay(u"C:\\inside.bin", 10, base + 50 + largeClusters);
  Lay(u"C:\\above.bin", 10, base + kHigh);
  ASSERT_EQ(Gaps().front(), (FreeRun{base, base + 50}));

  RunPass();

  // The file from far above is met first among equals and goes first; the
  // one of the stretch follows it only when the stretch is not kept.
  EXPECT_EQ(RunsOf(u"C:\\above.bin"), (Runs{{base, 10}}));
  const uint64_t inside = kept ? base + 50 + largeClusters : base + 10;
  EXPECT_EQ(RunsOf(u"C:\\inside.bin"), (Runs{{inside, 10}}));
  EXPECT_EQ(RunsOf(u"C:\\large.bin"), (Runs{{base + 50, largeClusters}}));
  FileRecord* record = RecordOf(u"C:\\inside.bin");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->gapCandidate, 0);
}

// 16,410 clusters of stretch are kept, 16,310 are not.
INSTANTIATE_TEST_SUITE_P(AroundFivePercent, LongStretch,
                         ::testing::Values(StretchCase{16400, true}, StretchCase{16300, false}));

TEST_F(FillGaps, ProgressCountsEachGapAgainstAQuarterMoreThanThereWere) {
  // A fresh volume has three free runs; a small file far up splits the last.
  Lay(u"C:\\small.bin", 10, Base() + kHigh);
  ASSERT_EQ(Gaps().size(), 4u);
  const FreeRun first = Gaps().front();

  RunPass();

  EXPECT_EQ(job_->gapCount, 5u);  // 4 + 4 / 4
  // The file moves into the first gap, so the last two runs become one:
  // three gaps handled, 20 % each, and no 100 (the caller ends the stage).
  EXPECT_EQ(ProgressOfStage6(), (std::vector<ULONGLONG>{20, 40, 60}));
  EXPECT_TRUE(EventsOf("stage").empty());
  const Runs runs = RunsOf(u"C:\\small.bin");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_GE(runs[0].first, first.first);
  EXPECT_LE(runs[0].first + 10, first.second);
}

TEST_F(FillGaps, StopDuringAMoveEndsThePassAfterThatFile) {
  const uint64_t base = Base();
  Lay(u"C:\\wall120.bin", 120, base + 100);
  Lay(u"C:\\f80.bin", 80, base + kHigh);
  Lay(u"C:\\f20.bin", 20, base + kHigh + 200);
  quarn_test::g_onStatus = [](const std::u16string& text, DefragJob* job) {
    if (!text.empty()) job->stop = 1;
  };

  RunPass();

  EXPECT_EQ(RunsOf(u"C:\\f80.bin"), (Runs{{base, 80}}));
  EXPECT_EQ(RunsOf(u"C:\\f20.bin"), (Runs{{base + kHigh + 200, 20}}));
  EXPECT_EQ(EventsOf("started").size(), 1u);
  EXPECT_EQ(ProgressOfStage6().size(), 1u);
}

TEST(FillGapDepth, AGapTakesAtMostThePolicysFileCount) {
  // Nothing opens on the machine's Q: drive: every pick counts as placed and
  // the gap's start advances by one cluster per level.
  quarn_test::TestMachine machine;
  struct Case {
    const char* name;
    RunPolicy policy;
    size_t picked;
  };
  for (const Case& c : {Case{"while Windows runs", kWindowsRunPolicy, 2001},
                        Case{"at boot time", kBootTimeRunPolicy, 2000}}) {
    DefragJob job{};
    job.policy = c.policy;
    std::vector<FileRecord> records(2050);
    std::vector<Extent> extents(records.size());
    std::vector<GapCandidate> nodes(records.size());
    std::u16string path = u"Q:\\missing.bin";
    for (size_t i = 0; i < records.size(); ++i) {
      records[i] = FileRecord{};
      records[i].openPath = path.data();
      records[i].clusters = 1;
      records[i].firstLcn = 1000000 - i;
      extents[i] = Extent{records[i].firstLcn, 1, nullptr};
      records[i].extents = &extents[i];
      records[i].extentCount = 1;
      records[i].gapCandidate = 1;
      nodes[i] = GapCandidate{&records[i], i + 1 < records.size() ? &nodes[i + 1] : nullptr};
    }
    GapCandidateIndex index;
    ASSERT_TRUE(BuildGapCandidateIndex(nodes.data(), &index)) << c.name;
    FillGap(100, 100 + records.size(), &index, &job, 0);
    FreeGapCandidateIndex(&index);
    size_t picked = 0;
    for (const FileRecord& r : records) picked += r.gapCandidate == 0 ? 1 : 0;
    EXPECT_EQ(picked, c.picked) << c.name;
    EXPECT_EQ(records.front().gapCandidate, 0) << c.name;  // met first among equals
    EXPECT_EQ(records.back().gapCandidate, 1) << c.name;
  }
}

// A built volume with many fragmented files: afterwards it has fewer free
// gaps, and no stream begins further up than before.
class FillGapsOnBuiltVolume : public FillGaps {
 protected:
  static std::string StreamKey(const quarn::ntfs_image::StreamLayout& s) {
    return std::to_string(s.mftRecord) + " " + s.type + " " + s.stream;
  }
  void SetUp() override {
    shape_ = "fragmented";
    FillGaps::SetUp();
  }
};

TEST_F(FillGapsOnBuiltVolume, FewerGapsAndNothingMovesUp) {
  Base();
  const size_t gapsBefore = Gaps().size();
  CloseVolume();
  std::map<std::string, int64_t> firstBefore;
  for (const auto& s : quarn_test::LayoutOf(image_.string())) {
    if (!s.resident) firstBefore[StreamKey(s)] = s.firstLcn;
  }
  OpenVolume();

  RunPass();

  EXPECT_LT(Gaps().size(), gapsBefore);
  CloseVolume();
  size_t moved = 0;
  for (const auto& s : quarn_test::LayoutOf(image_.string())) {
    if (s.resident) continue;
    const auto found = firstBefore.find(StreamKey(s));
    ASSERT_NE(found, firstBefore.end()) << s.path;
    EXPECT_LE(s.firstLcn, found->second) << s.path << " " << s.type << " " << s.stream;
    moved += s.firstLcn != found->second ? 1 : 0;
  }
  EXPECT_GT(moved, 0u);
  OpenVolume();
}

}  // namespace
