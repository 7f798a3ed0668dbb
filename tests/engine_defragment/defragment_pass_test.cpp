// The defragment pass on real volumes: files laid out in pieces at known
// clusters (or a builder volume full of fragmented files), the pass run as
// RunJob runs it, and afterwards the volume checked, every stream's content
// compared and the layout read back through the file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "defragment_pass.h"
#include "file_test_util.h"
#include "file_tree.h"
#include "free_space.h"
#include "mounted_volume.h"
#include "mover_volume.h"
#include "recording_hooks.h"
#include "file_predicates.h"
#include "record_path.h"

namespace {

using quarn_test::ClearHookEvents;
using quarn_test::EventsOf;
using quarn_test::HookEvent;
using quarn_test::Narrow;
using quarn_test::PatternText;
using Runs = std::vector<std::pair<uint64_t, uint64_t>>;

class PassVolume : public quarn_test::MoverVolume {
 protected:
  void SetUp() override {
    MoverVolume::SetUp();
    ClearHookEvents();
  }

  void TearDown() override {
    quarn_test::g_onStatus = nullptr;
    ClearHookEvents();
    MoverVolume::TearDown();
  }

  // Writes path with clusters of content and lays its pieces (vcn, lcn,
  // count) where asked.
  void Lay(const std::u16string& path, ULONGLONG clusters,
           std::initializer_list<std::array<ULONGLONG, 3>> pieces) {
    WriteWhole(path, PatternText(clusters * kClusterBytes, static_cast<unsigned>(clusters)));
    for (const auto& p : pieces) EXPECT_TRUE(Place(path, p[0], p[1], p[2])) << p[1];
  }

  // The content of every stream, taken before the pass.
  void TakeManifest() { before_ = quarn_test::ManifestOf(image_.string()); }

  // After the pass: the checker finds the volume sound and no stream's
  // content changed.
  void ExpectNothingLost() {
    CloseVolume();
    EXPECT_TRUE(quarn_test::VolumeIsSound(image_.string()));
    EXPECT_TRUE(quarn_test::SameContent(before_, quarn_test::ManifestOf(image_.string())));
  }

  // The percentages stage 1 reported.
  static std::vector<ULONGLONG> DefragmentProgress() {
    std::vector<ULONGLONG> percents;
    for (const HookEvent& e : EventsOf("progress")) {
      if (e.stage == StageDefragment) percents.push_back(e.percent);
    }
    return percents;
  }

  // The records whose whole-file moves started, in order.
  static std::vector<FileRecord*> WholeFileMoves() {
    std::vector<FileRecord*> records;
    for (const HookEvent& e : EventsOf("started")) {
      if (e.start == 0 && e.count == e.record->clusters) records.push_back(e.record);
    }
    return records;
  }

  quarn::ntfs_image::Manifest before_;
};

constexpr ULONGLONG T = 100000;

TEST_F(PassVolume, FragmentedFilesAreMovedWholeInFirstClusterOrderAndCounted) {
  ASSERT_TRUE(AllFree(T, 20000));
  Lay(u"C:\\c.bin", 60, {{0, T, 20}, {20, T + 100, 20}, {40, T + 50, 20}});
  Lay(u"C:\\locked.bin", 50, {{0, T + 150, 25}, {25, T + 500, 25}});
  Lay(u"C:\\a.bin", 40, {{0, T + 200, 10}, {10, T + 300, 30}});
  Lay(u"C:\\plain.bin", 30, {{0, T + 400, 30}});
  Lay(u"C:\\b.bin", 3000, {{0, T + 1000, 1000}, {1000, T + 5000, 2000}});
  const Runs locked = RunsOf(u"C:\\locked.bin");
  const Runs plain = RunsOf(u"C:\\plain.bin");
  SetMoveRules("refuse = \\locked.bin\n");
  TakeManifest();

  PrepareRoot();
  ASSERT_EQ(DefragmentPass(job_), 1);
  ASSERT_EQ(job_->fragmentedFileCount + job_->fragmentedDirectoryCount, 4u);

  FileRecord* c = RecordOf(u"C:\\c.bin");
  FileRecord* l = RecordOf(u"C:\\locked.bin");
  FileRecord* a = RecordOf(u"C:\\a.bin");
  FileRecord* b = RecordOf(u"C:\\b.bin");
  ASSERT_TRUE(c && l && a && b);
  // Visited by first cluster; the refused file is tried a second time into
  // the last run that holds it, and the pass goes on after it.
  EXPECT_EQ(WholeFileMoves(), (std::vector<FileRecord*>{c, l, l, a, b}));
  for (const auto& [record, clusters] : {std::pair{c, 60u}, {a, 40u}, {b, 3000u}}) {
    EXPECT_EQ(RunsOf(RecordPathText(record)), (Runs{{record->firstLcn, clusters}})) << Narrow(RecordPathText(record));
    EXPECT_EQ(record->fragmented, 0);
    EXPECT_EQ(record->defragmented, 1);
    EXPECT_EQ(FindRecordByLcn(record->firstLcn, job_), record);
  }
  EXPECT_EQ(RunsOf(u"C:\\locked.bin"), locked);
  EXPECT_EQ(l->fragmented, 1);
  EXPECT_EQ(l->defragmented, 0);
  EXPECT_EQ(RunsOf(u"C:\\plain.bin"), plain);
  EXPECT_EQ(job_->defragmentedFileCount, 3u);
  EXPECT_EQ(job_->defragmentedDirectoryCount, 0u);
  EXPECT_EQ(job_->defragmentedClusters, 3100u);
  EXPECT_EQ(job_->defragmentedBytes, 3100u * kClusterBytes);
  for (FileRecord* r = FirstFileRecord(job_->fileTree); r != nullptr; r = NextFileRecord(r)) {
    EXPECT_EQ(r->visited, 1);
  }

  // The analysis ends first; stage 1 then counts one step per fragmented
  // record and never shows 100 itself.
  const std::vector<HookEvent> stages = EventsOf("stage");
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0].stage, StageAnalysis);
  EXPECT_EQ(DefragmentProgress(), (std::vector<ULONGLONG>{25, 50, 75, 99}));
  ExpectNothingLost();
}

TEST_F(PassVolume, MoveThatLandsInTwoPiecesIsRetriedInTheLastRunThatHoldsTheFile) {
  ASSERT_TRUE(AllFree(T, 6000));
  Lay(u"C:\\r.bin", 3000, {{0, T, 1000}, {1000, T + 2000, 2000}});
  TakeManifest();
  PrepareRoot();
  job_->optimizeDir = 0;  // no directory zone: the searches below see what the pass sees
  ULONGLONG first = 0, last = 0;
  ASSERT_EQ(FindFreeRun(0, 0, 3000, 1, kFirstFit, &first, nullptr, 0, job_), 1);
  ASSERT_EQ(FindFreeRun(first, 0, 3000, 1, kLastFit, &last, nullptr, 0, job_), 1);
  ASSERT_GT(last, first + 3000);
  // Someone takes a cluster of the first run once the first chunk is there.
  SetMoveRules("taken = " + std::to_string(first + 1600) + " 1\n");

  ASSERT_EQ(DefragmentPass(job_), 1);
  EXPECT_EQ(RunsOf(u"C:\\r.bin"), (Runs{{last, 3000}}));
  EXPECT_TRUE(AllFree(first, 1600));
  FileRecord* r = RecordOf(u"C:\\r.bin");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->defragmented, 1);
  EXPECT_EQ(job_->defragmentedFileCount, 1u);
  std::vector<INT32> results;
  for (const HookEvent& e : EventsOf("finished")) {
    if (e.record == r && e.start == 0) results.push_back(e.result);
  }
  // The analysis shows the file once; then the move cut short and the retry.
  EXPECT_EQ(results, (std::vector<INT32>{0, 0, 1}));
  ExpectNothingLost();
}

TEST_F(PassVolume, NoFreeSpaceOutsideTheZonesEndsThePass) {
  ASSERT_TRUE(AllFree(T, 1000));
  Lay(u"C:\\first.bin", 40, {{0, T, 20}, {20, T + 100, 20}});
  Lay(u"C:\\second.bin", 40, {{0, T + 300, 20}, {20, T + 400, 20}});
  const Runs first = RunsOf(u"C:\\first.bin");
  const Runs second = RunsOf(u"C:\\second.bin");
  TakeManifest();
  PrepareRoot();
  job_->fastAreaClusters = job_->totalClusters;

  ASSERT_EQ(DefragmentPass(job_), 1);
  EXPECT_EQ(RunsOf(u"C:\\first.bin"), first);
  EXPECT_EQ(RunsOf(u"C:\\second.bin"), second);
  EXPECT_EQ(RecordOf(u"C:\\first.bin")->visited, 1);
  EXPECT_EQ(RecordOf(u"C:\\second.bin")->visited, 0);
  EXPECT_TRUE(EventsOf("started").empty());
  ExpectNothingLost();
}

// The whole-file mover follows the job's priority: 1,600-cluster chunks, or
// 32-cluster ones in low-priority mode, as the percentages shown tell.
struct PriorityCase {
  INT32 lowPriority;
  std::vector<std::u16string> status;
};

void PrintTo(const PriorityCase& c, std::ostream* os) { *os << "lowPriority " << c.lowPriority; }

class PriorityPass : public PassVolume, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(PriorityPass, WholeFileMoveUsesTheChunksOfTheJobsPriority) {
  ASSERT_TRUE(AllFree(T, 400));
  Lay(u"C:\\p.bin", 100, {{0, T, 50}, {50, T + 200, 50}});
  TakeManifest();
  PrepareRoot();
  job_->lowPriority = GetParam().lowPriority;
  ASSERT_EQ(DefragmentPass(job_), 1);
  EXPECT_EQ(RunsOf(u"C:\\p.bin").size(), 1u);
  EXPECT_EQ(job_->defragmentedFileCount, 1u);
  std::vector<std::u16string> status;
  for (const HookEvent& e : EventsOf("status")) status.push_back(e.text);
  EXPECT_EQ(status, GetParam().status);
  ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, PriorityPass,
    ::testing::Values(PriorityCase{0, {u"C:\\p.bin", u""}},
                      PriorityCase{1,
                                   {u"C:\\p.bin", u"(32%)  C:\\p.bin", u"(64%)  C:\\p.bin",
                                    u"(96%)  C:\\p.bin", u"(99%)  C:\\p.bin", u""}}));

TEST_F(PassVolume, PassStoppedMidwayLeavesTheRestUnvisited) {
  ASSERT_TRUE(AllFree(T, 9000));
  Lay(u"C:\\one.bin", 40, {{0, T, 20}, {20, T + 100, 20}});
  Lay(u"C:\\two.bin", 3300, {{0, T + 300, 2000}, {2000, T + 5000, 1300}});
  Lay(u"C:\\three.bin", 40, {{0, T + 2400, 20}, {20, T + 2500, 20}});
  const Runs threeRuns = RunsOf(u"C:\\three.bin");
  TakeManifest();
  // Stop as the second file starts moving: its move ends after one chunk
  // (and so does the second try), leaving it in pieces.
  quarn_test::g_onStatus = [](const std::u16string& text, DefragJob* job) {
    if (text == u"C:\\two.bin") job->stop = 1;
  };
  PrepareRoot();
  ASSERT_EQ(DefragmentPass(job_), 1);

  FileRecord* one = RecordOf(u"C:\\one.bin");
  FileRecord* two = RecordOf(u"C:\\two.bin");
  FileRecord* three = RecordOf(u"C:\\three.bin");
  ASSERT_TRUE(one && two && three);
  EXPECT_EQ(RunsOf(u"C:\\one.bin").size(), 1u);
  EXPECT_EQ(one->defragmented, 1);
  EXPECT_GT(RunsOf(u"C:\\two.bin").size(), 1u);
  EXPECT_EQ(two->fragmented, 1);
  EXPECT_EQ(two->defragmented, 0);
  // The counters hold the work done: the file cut short is not in them.
  EXPECT_EQ(job_->defragmentedFileCount, 1u);
  EXPECT_EQ(job_->defragmentedClusters, 40u);
  EXPECT_EQ(three->visited, 0);
  EXPECT_EQ(three->fragmented, 1);
  EXPECT_EQ(RunsOf(u"C:\\three.bin"), threeRuns);
  // The second file is tried once more, which the stop also cuts short.
  EXPECT_EQ(WholeFileMoves(), (std::vector<FileRecord*>{one, two, two}));
  ExpectNothingLost();
}

TEST_F(PassVolume, VolumeWithoutFragmentedFilesIsVisitedAndLeftAlone) {
  Lay(u"C:\\plain.bin", 30, {});
  TakeManifest();
  // A target that cannot be listed leaves the tree empty: the answer is 0,
  // and the analysis still ends its stage.
  PrepareRoot();
  job_->path = u"C:\\missing\\";
  job_->isDriveRoot = 0;
  EXPECT_EQ(DefragmentPass(job_), 0);
  EXPECT_EQ(job_->fileTree, nullptr);
  ASSERT_EQ(EventsOf("stage").size(), 1u);

  ClearHookEvents();
  PrepareRoot();
  ASSERT_EQ(DefragmentPass(job_), 1);
  ASSERT_NE(job_->fileTree, nullptr);
  for (FileRecord* r = FirstFileRecord(job_->fileTree); r != nullptr; r = NextFileRecord(r)) {
    EXPECT_EQ(r->visited, 1);
  }
  EXPECT_TRUE(EventsOf("started").empty());
  EXPECT_TRUE(DefragmentProgress().empty());
  EXPECT_EQ(job_->defragmentedFileCount, 0u);
  ExpectNothingLost();
}

// A 10,000-cluster file in 20 pieces, where the search sees only free runs
// of 4,000, 3,000, 2,000 and about 400 clusters: everything below Z is made
// front zone.
class GatherPass : public PassVolume, public ::testing::WithParamInterface<INT32> {};

TEST_P(GatherPass, FileLargerThanEveryFreeRunIsGatheredUnlessInLowPriority) {
  const INT32 lowPriority = GetParam();
  constexpr ULONGLONG B = 100000, kPiece = 500, kPieces = 20, kFile = kPiece * kPieces;
  const ULONGLONG z = job_->totalClusters - 9700;
  ASSERT_TRUE(AllFree(B, kPieces * 600));
  ASSERT_TRUE(AllFree(z, job_->totalClusters - z));
  WriteWhole(u"C:\\big.bin", PatternText(kFile * kClusterBytes, 7));
  for (ULONGLONG k = 0; k < kPieces; ++k) ASSERT_TRUE(Place(u"C:\\big.bin", k * kPiece, B + k * 600, kPiece));
  int n = 0;
  for (ULONGLONG filler : {z + 4000, z + 7100, z + 9200}) {
    const std::u16string path = u"C:\\filler" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    Lay(path, 100, {{0, filler, 100}});
  }
  const Runs before = RunsOf(u"C:\\big.bin");
  ASSERT_EQ(before.size(), kPieces);
  TakeManifest();

  PrepareRoot();
  job_->lowPriority = lowPriority;
  job_->optimizeDir = 0;  // no directory zone
  job_->fastAreaClusters = z;
  ASSERT_EQ(DefragmentPass(job_), 1);
  ASSERT_EQ(job_->fragmentedFileCount + job_->fragmentedDirectoryCount, 1u);

  FileRecord* big = RecordOf(u"C:\\big.bin");
  ASSERT_NE(big, nullptr);
  std::vector<std::pair<ULONGLONG, ULONGLONG>> pieces;
  for (const HookEvent& e : EventsOf("started")) {
    EXPECT_EQ(e.record, big);
    pieces.emplace_back(e.start, e.count);
  }
  if (lowPriority == 1) {
    EXPECT_EQ(RunsOf(u"C:\\big.bin"), before);
    EXPECT_TRUE(pieces.empty());
  } else {
    // The first pieces fill the largest runs one after the other; the last
    // two runs of the file are longer than the free space left, so they stay.
    EXPECT_EQ(pieces, (std::vector<std::pair<ULONGLONG, ULONGLONG>>{{0, 4000}, {4000, 3000}, {7000, 2000}}));
    EXPECT_EQ(RunsOf(u"C:\\big.bin"), (Runs{{z, 4000},
                                            {z + 4100, 7000},
                                            {z + 7200, 9000},
                                            {B + 18 * 600, 9500},
                                            {B + 19 * 600, kFile}}));
    for (const HookEvent& e : EventsOf("finished")) {
      if (e.start != 0) {
        EXPECT_EQ(e.result, 0);
      }
    }
    // The gathering shows the file once and clears the status once: the
    // record, re-keyed to a higher cluster, is not worked on again.
    const std::vector<HookEvent> status = EventsOf("status");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front().text, u"C:\\big.bin");
    EXPECT_EQ(status.back().text, u"");
    EXPECT_EQ(std::count_if(status.begin(), status.end(),
                            [](const HookEvent& e) { return e.text.empty(); }),
              1);
  }
  EXPECT_EQ(big->fragmented, 1);
  EXPECT_EQ(big->defragmented, 0);
  EXPECT_EQ(job_->defragmentedFileCount, 0u);
  EXPECT_EQ(job_->defragmentedClusters, 0u);
  ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(NormalAndLowPriority, GatherPass, ::testing::Values(0, 1));

TEST_F(PassVolume, GatheringStopsAtTheEndOfTheFile) {
  // The file's first run is longer than the only free run of 1,500
  // clusters, so it stays; what is left of the file behind it (1,000
  // clusters) is less than that run holds, and it alone is moved.
  constexpr ULONGLONG B = 100000;
  const ULONGLONG z = job_->totalClusters - 1700;
  ASSERT_TRUE(AllFree(B, 5000));
  ASSERT_TRUE(AllFree(z, job_->totalClusters - z));
  Lay(u"C:\\tail.bin", 3000, {{0, B, 2000}, {2000, B + 3000, 500}, {2500, B + 4000, 500}});
  Lay(u"C:\\filler", 100, {{0, z + 1500, 100}});
  TakeManifest();

  PrepareRoot();
  job_->optimizeDir = 0;
  job_->fastAreaClusters = z;
  ASSERT_EQ(DefragmentPass(job_), 1);
  EXPECT_EQ(RunsOf(u"C:\\tail.bin"), (Runs{{B, 2000}, {z, 3000}}));
  const std::vector<HookEvent> started = EventsOf("started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].start, 2000u);
  EXPECT_EQ(started[0].count, 1000u);
  ExpectNothingLost();
}

// A builder volume full of fragmented files, with sparse and compressed
// ones among them.
class FragmentedVolume : public PassVolume {
 protected:
  void SetUp() override {
    shape_ = "fragmented";
    fields_ = {{"cluster-size", "512"}};  // the fixture's cluster size
    PassVolume::SetUp();
  }
};

TEST_F(FragmentedVolume, EveryMovableFragmentedFileEndsInOnePiece) {
  TakeManifest();
  PrepareRoot();
  ASSERT_EQ(DefragmentPass(job_), 1);
  ASSERT_GT(job_->fragmentedFileCount, 100u);

  ULONGLONG files = 0, directories = 0, clusters = 0, bytes = 0, sparse = 0;
  std::vector<std::string> contiguous;  // volume paths of the files made contiguous
  for (FileRecord* r = FirstFileRecord(job_->fileTree); r != nullptr; r = NextFileRecord(r)) {
    if (r->fragmented == 1) {
      EXPECT_EQ(IsMovable(r), 0) << Narrow(RecordPathText(r));
      continue;
    }
    if (r->defragmented == 0) continue;
    EXPECT_EQ(CountFragments(r), 1u) << Narrow(RecordPathText(r));
    EXPECT_NE(FindRecordByLcn(r->firstLcn, job_), nullptr);
    ++(r->isDirectory == 1 ? directories : files);
    clusters += r->clusters;
    bytes += r->size;
    sparse += r->compressedOrSparse;
    const std::string path = Narrow(RecordPathText(r)).substr(2);  // without "C:"
    if (r->isDirectory == 0 && path.find(':') == std::string::npos) {
      std::string volumePath = path;
      std::replace(volumePath.begin(), volumePath.end(), '\\', '/');
      contiguous.push_back(volumePath);
    }
  }
  EXPECT_EQ(job_->defragmentedFileCount, files);
  EXPECT_EQ(job_->defragmentedDirectoryCount, directories);
  EXPECT_EQ(job_->defragmentedClusters, clusters);
  EXPECT_EQ(job_->defragmentedBytes, bytes);
  EXPECT_GT(directories, 0u);
  EXPECT_GT(sparse, 0u);

  const std::vector<ULONGLONG> progress = DefragmentProgress();
  ASSERT_FALSE(progress.empty());
  // Rising, one report per percentage point, and held at 99 at the end.
  EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<ULONGLONG>()),
            progress.end());
  EXPECT_EQ(progress.back(), 99u);

  ExpectNothingLost();
  // The checker, reading the image itself, finds the same files in one piece.
  const auto layout = quarn_test::LayoutOf(image_.string());
  ASSERT_GT(contiguous.size(), 100u);
  for (const std::string& path : contiguous) {
    const auto* stream = quarn_test::FindData(layout, path);
    ASSERT_NE(stream, nullptr) << path;
    EXPECT_EQ(stream->runs, 1u) << path;
  }
}

// Compressed and sparse files of the builder, scattered run by run.
class CompressedVolume : public PassVolume {
 protected:
  void SetUp() override {
    shape_ = "empty";
    fields_ = {{"cluster-size", "512"}, {"size", "64M"}, {"compressed-files", "2"}, {"sparse-files", "1"}};
    PassVolume::SetUp();
  }

  // Lays the real clusters of path from `at` on in pieces of one
  // compression unit (16 clusters) at most, in reverse order and a few
  // clusters apart; answers where the next free place is.
  ULONGLONG Scatter(const std::u16string& path, ULONGLONG at) {
    constexpr ULONGLONG kUnit = 16;
    std::vector<std::pair<ULONGLONG, ULONGLONG>> pieces;  // vcn, length
    ULONGLONG vcn = 0;
    for (const auto& [lcn, nextVcn] : RunsOf(path)) {
      for (ULONGLONG from = vcn; lcn != kVirtualLcn && from < nextVcn;) {
        const ULONGLONG to = std::min(nextVcn, (from / kUnit + 1) * kUnit);
        pieces.emplace_back(from, to - from);
        from = to;
      }
      vcn = nextVcn;
    }
    EXPECT_GT(pieces.size(), 1u) << Narrow(path);
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
      EXPECT_TRUE(AllFree(at, piece->second));
      EXPECT_TRUE(Place(path, piece->first, at, piece->second)) << Narrow(path) << " " << piece->first;
      at += piece->second + 8;
    }
    return at;
  }

  // Splits the first compression unit of the file at volumePath (whose first
  // run holds that unit whole) over two runs, as an allocator that found a
  // short free run first leaves it: the unit's first `head` clusters stay,
  // the rest of the unit goes to lcn. The layer moves compressed streams
  // only in whole units, so this is done through the library itself on the
  // closed volume: the clusters copied, then the bitmap and the run list
  // rewritten.
  void SplitFirstUnit(const char* volumePath, int64_t head, int64_t lcn) {
    CloseVolume();
    std::string error;
    auto mounted = quarn::ntfs_image::MountedVolume::Mount(image_.string(), false, &error);
    ASSERT_TRUE(mounted) << error;
    ntfs_volume* vol = mounted->vol();
    ntfs_inode* ni = ntfs_pathname_to_inode(vol, nullptr, volumePath);
    ASSERT_NE(ni, nullptr) << volumePath;
    ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
    ASSERT_NE(na, nullptr);
    ASSERT_EQ(ntfs_attr_map_whole_runlist(na), 0);
    ASSERT_TRUE(NAttrCompressed(na));
    const int64_t unit = na->compression_block_clusters;
    const runlist_element* old = na->rl;
    ASSERT_EQ(old[0].vcn, 0);
    ASSERT_GE(old[0].lcn, 0);
    ASSERT_GE(old[0].length, unit) << "the first unit is stored whole in the first run";
    ASSERT_LT(head, unit);
    std::vector<runlist_element> runs{{0, old[0].lcn, head}, {head, lcn, unit - head}};
    if (old[0].length > unit) runs.push_back({unit, old[0].lcn + unit, old[0].length - unit});
    size_t i = 1;
    for (; old[i].length != 0; ++i) runs.push_back(old[i]);
    runs.push_back(old[i]);  // the terminator

    const int64_t moved = (unit - head) * vol->cluster_size;
    std::vector<char> bytes(static_cast<size_t>(moved));
    ASSERT_EQ(ntfs_pread(vol->dev, (old[0].lcn + head) * vol->cluster_size, moved, bytes.data()), moved);
    ASSERT_EQ(ntfs_pwrite(vol->dev, lcn * vol->cluster_size, moved, bytes.data()), moved);
    ASSERT_EQ(ntfs_bitmap_set_run(vol->lcnbmp_na, lcn, unit - head), 0);
    ASSERT_EQ(ntfs_bitmap_clear_run(vol->lcnbmp_na, old[0].lcn + head, unit - head), 0);
    // The library frees the run list with free() and may grow it in place.
    const size_t capacity = (runs.size() * sizeof(runlist_element) + 0xFFF) & ~size_t{0xFFF};
    auto* fresh = static_cast<runlist_element*>(std::calloc(1, capacity));
    ASSERT_NE(fresh, nullptr);
    std::memcpy(fresh, runs.data(), runs.size() * sizeof(runlist_element));
    std::free(na->rl);
    na->rl = fresh;
    ASSERT_EQ(ntfs_attr_update_mapping_pairs(na, 0), 0);
    ntfs_attr_close(na);
    ASSERT_EQ(ntfs_inode_close(ni), 0);
    ASSERT_TRUE(mounted->Unmount(&error)) << error;
    OpenVolume();
  }

  // The physically contiguous pieces (lcn, clusters) of path's real runs.
  std::vector<std::pair<ULONGLONG, ULONGLONG>> RealPieces(const std::u16string& path) {
    std::vector<std::pair<ULONGLONG, ULONGLONG>> pieces;
    ULONGLONG vcn = 0;
    for (const auto& [lcn, nextVcn] : RunsOf(path)) {
      if (lcn != kVirtualLcn) {
        if (!pieces.empty() && pieces.back().first + pieces.back().second == lcn) {
          pieces.back().second += nextVcn - vcn;
        } else {
          pieces.emplace_back(lcn, nextVcn - vcn);
        }
      }
      vcn = nextVcn;
    }
    return pieces;
  }
};

TEST_F(CompressedVolume, CompressedAndSparseFilesAreMovedRunByRunIntoOnePiece) {
  const std::vector<std::u16string> paths{u"C:\\Compressed\\compressed0.txt",
                                          u"C:\\Compressed\\compressed1.bin", u"C:\\Sparse\\sparse0.dat"};
  ULONGLONG at = 80000;
  for (const auto& path : paths) at = Scatter(path, at);
  TakeManifest();
  PrepareRoot();
  ASSERT_EQ(DefragmentPass(job_), 1);
  for (const auto& path : paths) {
    FileRecord* r = RecordOf(path);
    ASSERT_NE(r, nullptr) << Narrow(path);
    EXPECT_EQ(r->compressedOrSparse, 1);
    EXPECT_EQ(r->defragmented, 1) << Narrow(path);
    EXPECT_EQ(CountFragments(r), 1u) << Narrow(path);
    // One whole-file move, run by run: a move in chunks would hand the
    // file system ranges with holes in them, which it refuses.
    std::vector<ULONGLONG> starts;
    for (const HookEvent& e : EventsOf("started")) {
      if (e.record == r) starts.push_back(e.start);
    }
    EXPECT_EQ(starts, (std::vector<ULONGLONG>{0})) << Narrow(path);
  }
  EXPECT_EQ(job_->defragmentedFileCount, paths.size());
  ExpectNothingLost();
  const auto layout = quarn_test::LayoutOf(image_.string());
  for (const char* path :
       {"/Compressed/compressed0.txt", "/Compressed/compressed1.bin", "/Sparse/sparse0.dat"}) {
    const auto* stream = quarn_test::FindData(layout, path);
    ASSERT_NE(stream, nullptr) << path;
    EXPECT_EQ(stream->runs, 1u) << path;
  }
}

// A compression unit that lies in two runs (here 4 clusters, then 12
// elsewhere), as volumes written by other systems hold them. The file system
// moves a compressed stream only in whole units: a request that ended with
// the unit's first run would be refused, and the file would stay in pieces
// on every run. The unit's two runs go in one request, and the file ends in
// one piece.
TEST_F(CompressedVolume, CompressionUnitSplitOverTwoRunsMovesWhole) {
  const std::u16string path = u"C:\\Compressed\\compressed1.bin";
  ASSERT_TRUE(AllFree(80000, 16));
  SplitFirstUnit("/Compressed/compressed1.bin", 4, 80000);
  const auto split = RealPieces(path);
  ASSERT_GE(split.size(), 2u);
  EXPECT_EQ(split[0].second, 4u);
  EXPECT_EQ(split[1], (std::pair<ULONGLONG, ULONGLONG>{80000, 12}));
  TakeManifest();
  PrepareRoot();
  ASSERT_EQ(DefragmentPass(job_), 1);
  FileRecord* r = RecordOf(path);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->compressedOrSparse, 1);
  EXPECT_EQ(r->defragmented, 1);
  EXPECT_EQ(CountFragments(r), 1u);
  ExpectNothingLost();
  const std::vector<quarn::ntfs_image::StreamLayout> layout = quarn_test::LayoutOf(image_.string());
  const auto* stream = quarn_test::FindData(layout, "/Compressed/compressed1.bin");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->runs, 1u);
}

TEST_F(CompressedVolume, SparseFileLargerThanEveryFreeRunIsGatheredRunByRun) {
  // 256 real clusters in two parts far apart, scattered in pieces of 16;
  // the search sees free runs of 100, 100 and 100 clusters and a short one.
  const std::u16string path = u"C:\\Sparse\\sparse0.dat";
  Scatter(path, 80000);
  const ULONGLONG z = job_->totalClusters - 400;
  ASSERT_TRUE(AllFree(z, job_->totalClusters - z));
  int n = 0;
  for (ULONGLONG filler : {z + 100, z + 210, z + 320}) {
    Lay(u"C:\\filler" + std::u16string(1, static_cast<char16_t>(u'0' + n++)), 10, {{0, filler, 10}});
  }
  TakeManifest();
  PrepareRoot();
  job_->optimizeDir = 0;
  job_->fastAreaClusters = z;
  ASSERT_EQ(DefragmentPass(job_), 1);
  ASSERT_EQ(job_->fragmentedFileCount + job_->fragmentedDirectoryCount, 1u);

  std::vector<std::pair<ULONGLONG, ULONGLONG>> moved;
  for (const HookEvent& e : EventsOf("started")) moved.emplace_back(e.start, e.count);
  EXPECT_EQ(moved, (std::vector<std::pair<ULONGLONG, ULONGLONG>>{{0, 100}, {100, 100}, {200, 56}}));
  // Each piece lies whole in its run, across the hole between the parts.
  EXPECT_EQ(RealPieces(path),
            (std::vector<std::pair<ULONGLONG, ULONGLONG>>{{z, 100}, {z + 110, 100}, {z + 220, 56}}));
  FileRecord* r = RecordOf(path);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->fragmented, 1);
  EXPECT_EQ(job_->defragmentedFileCount, 0u);
  ExpectNothingLost();
}

}  // namespace
