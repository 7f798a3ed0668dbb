// The mover on a real volume: files laid out in pieces at known clusters,
// moved through MoveFileRange and the chunk movers, their content read back
// through the file calls and the record and tree compared with the volume.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>

#include "file_tree.h"
#include "free_space.h"
#include "job_heap.h"
#include "mover.h"
#include "mover_volume.h"
#include "recording_hooks.h"
#include "file_open.h"
#include "file_predicates.h"
#include "retrieval_pointers.h"

namespace {

using quarn_test::ClearHookEvents;
using quarn_test::HookEvents;
using quarn_test::MoverVolume;
using quarn_test::PatternText;

class Mover : public MoverVolume {
 protected:
  void TearDown() override {
    for (HANDLE h : handles_) CloseHandle(h);
    quarn_test::g_onStatus = nullptr;
    ClearHookEvents();
    MoverVolume::TearDown();
  }

  // A tree record for path as the analysis makes it, with its runs read
  // through a handle opened for moves (in *handle).
  FileRecord* Record(const std::u16string& path, HANDLE* handle) {
    auto* record = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
    std::memset(record, 0, sizeof *record);
    record->openPath = JobHeapDupString(path.c_str());
    record->mftNumber = 100;
    *handle = OpenRecordForMove(record, job_);
    EXPECT_NE(*handle, nullptr);
    handles_.push_back(*handle);
    EXPECT_EQ(GetExtents(record, *handle, job_), 1);
    InsertFileRecord(record, job_);
    return record;
  }

  // Writes path with clusters of content and lays its pieces (vcn, lcn,
  // count) where asked; answers the content.
  std::string Lay(const std::u16string& path, ULONGLONG clusters,
                  std::initializer_list<std::array<ULONGLONG, 3>> pieces) {
    const std::string content = PatternText(clusters * kClusterBytes, static_cast<unsigned>(clusters));
    WriteWhole(path, content);
    for (const auto& p : pieces) EXPECT_TRUE(Place(path, p[0], p[1], p[2])) << p[1];
    return content;
  }

  std::vector<std::u16string> StatusTexts() {
    std::vector<std::u16string> texts;
    for (const auto& e : HookEvents()) {
      if (e.kind == "status") texts.push_back(e.text);
    }
    return texts;
  }

  // The tree's records in order, checking every key against its neighbours.
  std::vector<FileRecord*> InOrder() {
    std::vector<FileRecord*> records;
    for (FileRecord* r = FirstFileRecord(job_->fileTree); r != nullptr; r = NextFileRecord(r)) {
      if (!records.empty()) {
        EXPECT_LE(records.back()->firstLcn, r->firstLcn);
      }
      records.push_back(r);
    }
    return records;
  }

  std::vector<HANDLE> handles_;
};

using Runs = std::vector<std::pair<uint64_t, uint64_t>>;

TEST_F(Mover, FragmentedFileBecomesContiguousAndTheTreeFollows) {
  constexpr ULONGLONG T = 100000;
  ASSERT_TRUE(AllFree(T, 400));
  const std::string content = Lay(u"C:\\frag.bin", 40, {{0, T, 10}, {10, T + 100, 20}, {30, T + 50, 10}});
  Lay(u"C:\\low.bin", 2, {{0, T + 20, 2}});
  Lay(u"C:\\high.bin", 2, {{0, T + 200, 2}});
  ASSERT_EQ(RunsOf(u"C:\\frag.bin"), (Runs{{T, 10}, {T + 100, 30}, {T + 50, 40}}));
  HANDLE h = nullptr, other = nullptr;
  FileRecord* low = Record(u"C:\\low.bin", &other);
  FileRecord* frag = Record(u"C:\\frag.bin", &h);
  FileRecord* high = Record(u"C:\\high.bin", &other);
  ASSERT_EQ(frag->firstLcn, T);
  ASSERT_EQ(IsRangeFragmented(frag, 0, frag->clusters), 1);

  ULONGLONG target = 0;
  ASSERT_EQ(FindFreeRun(T + 202, 0, 40, 1, kFirstFit, &target, nullptr, 0, job_), 1);
  ASSERT_EQ(MoveFileRange(frag, h, target, 0, frag->clusters, job_, 0), 1);

  EXPECT_EQ(RunsOf(u"C:\\frag.bin"), (Runs{{target, 40}}));
  EXPECT_EQ(frag->firstLcn, target);
  EXPECT_EQ(frag->clusters, 40u);
  ASSERT_NE(frag->extents, nullptr);
  EXPECT_EQ(frag->extents->lcn, target);
  EXPECT_EQ(frag->extents->next, nullptr);
  EXPECT_EQ(FindRecordByLcn(target, job_), frag);
  EXPECT_EQ(InOrder(), (std::vector<FileRecord*>{low, high, frag}));
  EXPECT_EQ(ReadWhole(u"C:\\frag.bin"), content);

  const std::vector<std::u16string> texts{u"C:\\frag.bin", u""};
  EXPECT_EQ(StatusTexts(), texts);  // one chunk: no percentage
  ASSERT_EQ(HookEvents().size(), 4u);
  EXPECT_EQ(HookEvents()[1].kind, "started");
  EXPECT_EQ(HookEvents()[1].count, 40u);
  EXPECT_EQ(HookEvents()[3].kind, "finished");
  EXPECT_EQ(HookEvents()[3].result, 1);
}

TEST_F(Mover, ChunkedMovesShowTheGrowingPercentAndStopBetweenChunks) {
  constexpr ULONGLONG T = 280000;
  ASSERT_TRUE(AllFree(T, 12000));
  const std::string content = Lay(u"C:\\big.bin", 4000, {});
  HANDLE h = nullptr;
  FileRecord* big = Record(u"C:\\big.bin", &h);
  ASSERT_EQ(big->clusters, 4000u);

  ASSERT_EQ(MoveInChunks(big, h, T, 0, 4000, job_), 1);
  EXPECT_EQ(RunsOf(u"C:\\big.bin"), (Runs{{T, 4000}}));
  EXPECT_EQ(StatusTexts(), (std::vector<std::u16string>{u"C:\\big.bin", u"(40%)  C:\\big.bin",
                                                        u"(80%)  C:\\big.bin", u"(99%)  C:\\big.bin",
                                                        u""}));
  EXPECT_EQ(FindRecordByLcn(T, job_), big);

  // A stop asked while the first chunk is shown ends the move after it; the
  // finished hook reports that chunk's result.
  ClearHookEvents();
  quarn_test::g_onStatus = [](const std::u16string& text, DefragJob* job) {
    if (text.rfind(u"(40%)", 0) == 0) job->stop = 1;
  };
  ASSERT_EQ(MoveFileRange(big, h, T + 4000, 0, 4000, job_, 0), 1);
  EXPECT_EQ(RunsOf(u"C:\\big.bin"), (Runs{{T + 4000, 1600}, {T + 1600, 4000}}));
  EXPECT_EQ(IsRangeFragmented(big, 0, 4000), 1);
  EXPECT_EQ(HookEvents().back().kind, "finished");
  EXPECT_EQ(HookEvents().back().result, 1);
  EXPECT_EQ(ReadWhole(u"C:\\big.bin"), content);

  // Low-priority mode moves 32 clusters at a time (an image's disk is idle).
  job_->stop = 0;
  quarn_test::g_onStatus = nullptr;
  ClearHookEvents();
  const std::string small = Lay(u"C:\\small.bin", 100, {});
  HANDLE hs = nullptr;
  FileRecord* record = Record(u"C:\\small.bin", &hs);
  job_->lowPriority = 1;
  ASSERT_EQ(MoveFileRange(record, hs, T + 9000, 0, 100, job_, 0), 1);
  EXPECT_EQ(StatusTexts(),
            (std::vector<std::u16string>{u"C:\\small.bin", u"(32%)  C:\\small.bin", u"(64%)  C:\\small.bin",
                                         u"(96%)  C:\\small.bin", u"(99%)  C:\\small.bin", u""}));
  EXPECT_EQ(RunsOf(u"C:\\small.bin"), (Runs{{T + 9000, 100}}));
  EXPECT_EQ(ReadWhole(u"C:\\small.bin"), small);
}

// A record of the MFT knows its folder and its name, not its path: every
// status line of its moves shows the path they make, whichever mover moves
// it, and the record keeps no path afterwards.
TEST_F(Mover, RecordKnownByFolderAndNameShowsItsPathAndKeepsNone) {
  constexpr ULONGLONG T = 300000;
  ASSERT_TRUE(AllFree(T, 8100));
  const std::string content = Lay(u"C:\\named.bin", 4000, {});
  auto* record = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
  std::memset(record, 0, sizeof *record);
  record->folderPath = u"C:";
  record->name = JobHeapDupString(u"named.bin");
  record->mftNumber = 100;
  HANDLE h = OpenRecordForMove(record, job_);
  ASSERT_NE(h, nullptr);
  handles_.push_back(h);
  ASSERT_EQ(GetExtents(record, h, job_), 1);
  InsertFileRecord(record, job_);
  const std::vector<std::u16string> chunked{u"C:\\named.bin", u"(40%)  C:\\named.bin", u"(80%)  C:\\named.bin",
                                            u"(99%)  C:\\named.bin", u""};
  const std::vector<std::u16string> runByRun{u"C:\\named.bin", u"(99%)  C:\\named.bin", u""};
  const struct {
    ULONGLONG target;
    INT32 runByRun;
    const std::vector<std::u16string>& texts;
  } moves[] = {{T, 0, chunked}, {T + 4000, 1, runByRun}};
  for (const auto& move : moves) {
    ClearHookEvents();
    ASSERT_EQ(MoveFileRange(record, h, move.target, 0, 4000, job_, move.runByRun), 1) << move.runByRun;
    EXPECT_EQ(StatusTexts(), move.texts) << move.runByRun;
    EXPECT_EQ(record->openPath, nullptr) << move.runByRun;
  }
  EXPECT_EQ(RunsOf(u"C:\\named.bin"), (Runs{{T + 4000, 4000}}));
  EXPECT_EQ(ReadWhole(u"C:\\named.bin"), content);
}

TEST_F(Mover, RunByRunPieceMoveGathersTheRangeWithoutHooks) {
  constexpr ULONGLONG T = 120000;
  ASSERT_TRUE(AllFree(T, 400));
  const std::string content = Lay(u"C:\\p.bin", 30, {{0, T, 10}, {10, T + 100, 10}, {20, T + 50, 10}});
  HANDLE h = nullptr;
  FileRecord* p = Record(u"C:\\p.bin", &h);
  ClearHookEvents();
  ASSERT_EQ(MoveFileRange(p, h, T + 300, 5, 20, job_, 1), 1);
  // VCN 5-10 to T+300, 10-20 after it, 20-25 after that; the rest stays.
  EXPECT_EQ(RunsOf(u"C:\\p.bin"), (Runs{{T, 5}, {T + 300, 25}, {T + 55, 30}}));
  EXPECT_EQ(IsRangeFragmented(p, 5, 20), 0);
  EXPECT_EQ(p->firstLcn, T);
  EXPECT_EQ(ReadWhole(u"C:\\p.bin"), content);
  for (const auto& e : HookEvents()) EXPECT_EQ(e.kind, "status");  // a piece calls no file hook

  // Moved whole, run by run, the file lands in one piece and is re-keyed.
  ClearHookEvents();
  ASSERT_EQ(MoveFileRange(p, h, T + 350, 0, 30, job_, 1), 1);
  EXPECT_EQ(RunsOf(u"C:\\p.bin"), (Runs{{T + 350, 30}}));
  EXPECT_EQ(FindRecordByLcn(T + 350, job_), p);
  EXPECT_EQ(HookEvents().back().kind, "finished");
  EXPECT_EQ(HookEvents().back().result, 1);
  EXPECT_EQ(ReadWhole(u"C:\\p.bin"), content);
}

TEST_F(Mover, RefusedMovesAnswerZeroAndReadTheRunsAgain) {
  constexpr ULONGLONG T = 140000;
  ASSERT_TRUE(AllFree(T, 400));
  const std::string content = Lay(u"C:\\r.bin", 20, {{0, T, 10}, {10, T + 100, 10}});
  HANDLE h = nullptr;
  FileRecord* r = Record(u"C:\\r.bin", &h);
  ASSERT_EQ(r->firstLcn, T);
  // The file moves behind the record's back; the record is stale now.
  ASSERT_TRUE(Place(u"C:\\r.bin", 0, T + 50, 10));
  SetMoveRules("taken = " + std::to_string(T + 200) + " 40\n");
  EXPECT_EQ(MoveClusterRange(r, h, T + 200, 0, 20, job_), 0);
  EXPECT_EQ(r->firstLcn, T + 50);
  EXPECT_EQ(FindRecordByLcn(T + 50, job_), r);
  EXPECT_EQ(FindRecordByLcn(T, job_), nullptr);

  // Run by run, a refusal after the first run has moved still leaves the
  // record and the tree true to the volume.
  ASSERT_TRUE(Place(u"C:\\r.bin", 0, T + 150, 10));
  ClearHookEvents();
  SetMoveRules("taken = " + std::to_string(T + 210) + " 10\n");
  EXPECT_EQ(MoveFileRange(r, h, T + 200, 0, 20, job_, 1), 0);
  EXPECT_EQ(RunsOf(u"C:\\r.bin"), (Runs{{T + 200, 10}, {T + 100, 20}}));
  EXPECT_EQ(r->firstLcn, T + 200);
  EXPECT_EQ(FindRecordByLcn(T + 200, job_), r);
  EXPECT_EQ(HookEvents().back().kind, "finished");
  EXPECT_EQ(HookEvents().back().result, 0);
  EXPECT_EQ(ReadWhole(u"C:\\r.bin"), content);

  // Nothing at all for a null handle or an unmovable record.
  ClearHookEvents();
  SetMoveRules("");
  EXPECT_EQ(MoveFileRange(r, nullptr, T + 300, 0, 20, job_, 0), 0);
  r->unmovable = 1;
  EXPECT_EQ(MoveFileRange(r, h, T + 300, 0, 20, job_, 0), 0);
  EXPECT_EQ(MoveInChunks(r, h, T + 300, 0, 20, job_), 0);
  EXPECT_TRUE(HookEvents().empty());
  EXPECT_EQ(RunsOf(u"C:\\r.bin"), (Runs{{T + 200, 10}, {T + 100, 20}}));
}

}  // namespace

namespace {

// A builder volume with one sparse file: its virtual runs are never handed
// to the file system, and its real runs land one after another.
class SparseMover : public quarn_test::MoverVolume {
 protected:
  void SetUp() override {
    shape_ = "empty";
    fields_ = {{"sparse-files", "1"}};
    MoverVolume::SetUp();
  }
};

TEST_F(SparseMover, RealRunsLandBackToBackAndVirtualRunsStay) {
  const std::u16string path = u"C:\\Sparse\\sparse0.dat";
  const std::string content = ReadWhole(path);
  ASSERT_FALSE(content.empty());
  auto* record = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
  std::memset(record, 0, sizeof *record);
  record->openPath = JobHeapDupString(path.c_str());
  record->mftNumber = 100;
  HANDLE h = OpenRecordForMove(record, job_);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GetExtents(record, h, job_), 1);
  InsertFileRecord(record, job_);
  record->compressedOrSparse = 1;
  bool hasVirtual = false;
  for (const Extent* e = record->extents; e != nullptr; e = e->next) hasVirtual |= e->lcn == kVirtualLcn;
  ASSERT_TRUE(hasVirtual);

  ULONGLONG target = 0;
  ASSERT_EQ(FindFreeRun(0, 0, record->clusters + 100, 1, kLastFit, &target, nullptr, 0, job_), 1);
  target += 50;
  ASSERT_EQ(MoveFileRange(record, h, target, 0, record->clusters, job_, 0), 1);
  EXPECT_EQ(record->firstLcn, target);
  EXPECT_EQ(CountFragments(record), 1u);
  EXPECT_EQ(FindRecordByLcn(target, job_), record);
  EXPECT_EQ(ReadWhole(path), content);
  CloseHandle(h);
}

}  // namespace
