// The free-space search over the bitmap of a real volume, with files laid
// out at known clusters of a free stretch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "file_tree.h"
#include "free_space.h"
#include "free_space_map.h"
#include "job_heap.h"
#include "mover.h"
#include "mover_volume.h"
#include "file_open.h"
#include "retrieval_pointers.h"

namespace {

using quarn_test::MoverVolume;

class FreeSpace : public MoverVolume {
 protected:
  // Base of the laid-out stretch: a multiple of 8, so bitmap pages asked for
  // from inside it begin a few clusters below the asked position.
  static constexpr ULONGLONG B = 200000;

  void SetUp() override {
    MoverVolume::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(AllFree(B - 8, 200));
    // Every file is longer than an MFT record holds, so none stays resident.
    // Used: [B-4, B), [B+10, B+12), [B+20, B+25), [B+40, B+42), [B+100, B+103).
    // Free: [B, B+10), [B+12, B+20), [B+25, B+40), [B+42, B+100), [B+103, ...).
    const struct {
      const char16_t* path;
      ULONGLONG lcn, clusters;
    } files[] = {{u"C:\\w.bin", B - 4, 4}, {u"C:\\a.bin", B + 10, 2}, {u"C:\\b.bin", B + 20, 5},
                 {u"C:\\c.bin", B + 40, 2}, {u"C:\\d.bin", B + 100, 3}};
    for (const auto& f : files) {
      WriteWhole(f.path, quarn_test::PatternText(f.clusters * kClusterBytes, 1));
      ASSERT_TRUE(Place(f.path, 0, f.lcn, f.clusters)) << f.lcn;
    }
  }

  // The record of one of the laid-out files, in the tree, with its runs
  // read through *handle, which it opened for moves.
  FileRecord* OpenedRecord(const char16_t* path, HANDLE* handle) {
    auto* r = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
    std::memset(r, 0, sizeof *r);
    r->openPath = JobHeapDupString(path);
    r->mftNumber = 100;
    *handle = OpenRecordForMove(r, job_);
    EXPECT_EQ(GetExtents(r, *handle, job_), 1);
    InsertFileRecord(r, job_);
    return r;
  }
};

TEST_F(FreeSpace, AnswersTheRunEachRuleChooses) {
  struct Case {
    const char* what;
    ULONGLONG from, to, minLength;
    INT32 noLargest, mode, allowZone;
    ULONGLONG zoneEnd;  // fastAreaClusters + directoryZoneClusters
    INT32 found;
    ULONGLONG start, end;
  };
  const Case cases[] = {
      {"first fit, exact length", B, B + 120, 10, 1, kFirstFit, 0, 0, 1, B, B + 10},
      {"first fit skips short runs", B, B + 120, 11, 1, kFirstFit, 0, 0, 1, B + 25, B + 40},
      {"any run from a used cluster", B + 10, B + 120, 0, 1, kFirstFit, 0, 0, 1, B + 12, B + 20},
      {"a run begun before from is cut", B + 3, B + 120, 5, 1, kFirstFit, 0, 0, 1, B + 3, B + 10},
      {"cut too short to qualify", B + 5, B + 120, 6, 1, kFirstFit, 0, 0, 1, B + 12, B + 20},
      {"last fit, highest start", B, B + 100, 10, 1, kLastFit, 0, 0, 1, B + 42, B + 100},
      {"last fit takes the open end", B, B + 120, 8, 1, kLastFit, 0, 0, 1, B + 103, B + 120},
      {"nothing long enough", B, B + 100, 60, 1, kFirstFit, 0, 0, 0, 0, 0},
      {"largest instead", B, B + 100, 60, 0, kFirstFit, 0, 0, 1, B + 42, B + 100},
      {"largest only (other mode)", B, B + 100, 1, 0, 7, 0, 0, 1, B + 42, B + 100},
      {"largest, lowest of equals", B, B + 40, 99, 0, kFirstFit, 0, 0, 1, B + 25, B + 40},
      // The largest run must not begin below from: the page starts at B+24,
      // the run at B+25.
      {"largest of a closed run is cut", B + 30, B + 41, 20, 0, kFirstFit, 0, 0, 1, B + 30, B + 40},
      {"largest of the open end is cut", B + 30, B + 40, 20, 0, kFirstFit, 0, 0, 1, B + 30, B + 40},
      {"open end begun before from", B + 30, B + 40, 5, 1, kFirstFit, 0, 0, 1, B + 30, B + 40},
      {"front zones move from up", 0, B + 41, 20, 0, kFirstFit, 0, B + 30, 1, B + 30, B + 40},
      {"front zones, first fit", 0, B + 120, 11, 1, kFirstFit, 0, B + 30, 1, B + 42, B + 100},
      {"zones allowed", B, B + 120, 11, 1, kFirstFit, 1, B + 30, 1, B + 25, B + 40},
  };
  for (const Case& c : cases) {
    job_->fastAreaClusters = c.zoneEnd / 2;
    job_->directoryZoneClusters = c.zoneEnd - c.zoneEnd / 2;
    ULONGLONG start = 1, end = 1;
    EXPECT_EQ(FindFreeRun(c.from, c.to, c.minLength, c.noLargest, c.mode, &start, &end, c.allowZone,
                          job_),
              c.found)
        << c.what;
    if (c.found == 1) {
      EXPECT_EQ(start, c.start) << c.what;
      EXPECT_EQ(end, c.end) << c.what;
    } else {
      EXPECT_EQ(start, 1u) << c.what << ": outputs written without an answer";
    }
  }
}

TEST_F(FreeSpace, FindsARunAcrossBitmapPagesAndStopsAtTheVolumeEnd) {
  ASSERT_TRUE(AllFree(kBitmapPageClusters - 2000, 4000));
  ULONGLONG start = 0, end = 0;
  ASSERT_EQ(FindFreeRun(kBitmapPageClusters - 1000, 0, 3000, 1, kFirstFit, &start, &end, 0, job_), 1);
  EXPECT_EQ(start, kBitmapPageClusters - 1000);
  EXPECT_GE(end, kBitmapPageClusters + 2000);
  // Only the end argument is optional.
  start = 0;
  ASSERT_EQ(FindFreeRun(B, B + 120, 10, 1, kFirstFit, &start, nullptr, 0, job_), 1);
  EXPECT_EQ(start, B);

  EXPECT_EQ(FindFreeRun(job_->totalClusters, 0, 0, 0, kFirstFit, &start, &end, 1, job_), 0);
  job_->fastAreaClusters = job_->totalClusters;  // the zones cover the whole volume
  EXPECT_EQ(FindFreeRun(0, 0, 0, 0, kFirstFit, &start, &end, 0, job_), 0);
  job_->fastAreaClusters = 0;
  HANDLE volume = job_->volume;
  job_->volume = nullptr;  // a failing bitmap query
  EXPECT_EQ(FindFreeRun(B, 0, 0, 0, kFirstFit, &start, &end, 0, job_), 0);
  job_->volume = volume;
}

// The bitmap kept from one search to the next follows the mover: after each
// move, every search answers what a search of the bitmap read afresh answers.
TEST_F(FreeSpace, KeptBitmapFollowsTheMoves) {
  struct Query {
    ULONGLONG from, to, minLength;
    INT32 noLargest, mode;
  };
  const Query queries[] = {{B, B + 120, 11, 1, kFirstFit}, {B, B + 120, 0, 1, kFirstFit},
                           {B + 10, B + 120, 1, 1, kFirstFit}, {B, B + 100, 3, 1, kLastFit},
                           {B, B + 120, 99, 0, kFirstFit}};
  struct Answer {
    INT32 found;
    ULONGLONG start, end;
    bool operator==(const Answer&) const = default;
  };
  auto answers = [&] {
    std::vector<Answer> out;
    for (const Query& q : queries) {
      Answer a{0, 0, 0};
      a.found = FindFreeRun(q.from, q.to, q.minLength, q.noLargest, q.mode, &a.start, &a.end, 1, job_);
      out.push_back(a);
    }
    return out;
  };
  auto expectFresh = [&](const char* after) {
    const std::vector<Answer> kept = answers();
    ASSERT_NE(job_->freeSpaceMap, nullptr) << after;
    ForgetFreeSpace(job_);
    EXPECT_EQ(kept, answers()) << after;
  };
  HANDLE bHandle = nullptr, dHandle = nullptr;
  FileRecord* b = OpenedRecord(u"C:\\b.bin", &bHandle);
  FileRecord* d = OpenedRecord(u"C:\\d.bin", &dHandle);
  ASSERT_NE(bHandle, nullptr);
  ASSERT_NE(dHandle, nullptr);
  answers();  // the bitmap is kept from here on

  // b leaves [B+20, B+25) for [B+42, B+47): the first run of 11 now begins at B+12.
  ASSERT_EQ(MoveClusterRange(b, bHandle, B + 42, 0, 5, job_), 1);
  ULONGLONG start = 0;
  ASSERT_EQ(FindFreeRun(B, B + 120, 11, 1, kFirstFit, &start, nullptr, 1, job_), 1);
  EXPECT_EQ(start, B + 12);
  expectFresh("b moved");
  // d goes to the start of the stretch, a piece at a time.
  ASSERT_EQ(MoveClusterRange(d, dHandle, B + 2, 0, 1, job_), 1);
  ASSERT_EQ(MoveClusterRange(d, dHandle, B + 3, 1, 2, job_), 1);
  expectFresh("d moved");
  // A refused move (its target is in use) leaves the search right too.
  EXPECT_EQ(MoveClusterRange(b, bHandle, B + 10, 0, 5, job_), 0);
  expectFresh("a move refused");
  CloseHandle(bHandle);
  CloseHandle(dHandle);
}

// Searches from used clusters, again and again from inside the used
// stretches earlier ones crossed, while moves give clusters back at a
// stretch's start, inside it and at its end: each answer is the one the
// clusters make now. Each step moves b (or nothing), then searches on the
// bitmap kept since the first step.
TEST_F(FreeSpace, UsedStretchesCrossedBeforeFollowTheMoves) {
  struct Step {
    const char* what;
    ULONGLONG moveBTo;  // 0: no move
    ULONGLONG from;
    INT32 mode;
    ULONGLONG start;
  };
  const Step steps[] = {
      {"b crossed", 0, B + 20, kFirstFit, B + 25},
      {"b gave back the stretch's start", B + 42, B + 20, kFirstFit, B + 20},
      {"c and b crossed", 0, B + 40, kFirstFit, B + 47},
      {"another stretch beside", 0, B + 10, kFirstFit, B + 12},
      {"the first one again", 0, B + 41, kFirstFit, B + 47},
      {"b gave back the stretch's end", B + 20, B + 40, kFirstFit, B + 42},
      {"last fit from inside a stretch", 0, B + 40, kLastFit, B + 103},
  };
  HANDLE bHandle = nullptr;
  FileRecord* b = OpenedRecord(u"C:\\b.bin", &bHandle);
  ASSERT_NE(bHandle, nullptr);
  for (const Step& step : steps) {
    if (step.moveBTo != 0) {
      ASSERT_EQ(MoveClusterRange(b, bHandle, step.moveBTo, 0, 5, job_), 1) << step.what;
    }
    ULONGLONG start = 0;
    ASSERT_EQ(FindFreeRun(step.from, B + 120, 1, 1, step.mode, &start, nullptr, 1, job_), 1) << step.what;
    EXPECT_EQ(start, step.start) << step.what;
  }
  EXPECT_NE(job_->freeSpaceMap, nullptr) << "the bitmap was read afresh on the way";
  CloseHandle(bHandle);
}

// A search crosses blocks whose clusters are all free or all in use a block
// at a time; the moves turn blocks mixed, all free or all used, and every
// answer stays the one the clusters make. f (3 clusters) moves about in a
// free stretch; g covers two blocks whole until a hole is made in the second.
TEST_F(FreeSpace, SearchesCrossWholeBlocksAsTheMovesLeaveThem) {
  constexpr ULONGLONG K = kSummaryBlockClusters;
  constexpr ULONGLONG R = 70 * K;  // a block boundary on the second bitmap page
  constexpr ULONGLONG kEnd = R + 6 * K;
  ASSERT_TRUE(AllFree(R, 6 * K));
  WriteWhole(u"C:\\f.bin", quarn_test::PatternText(3 * kClusterBytes, 2));
  WriteWhole(u"C:\\g.bin", quarn_test::PatternText((2 * K + 10) * kClusterBytes, 3));
  ASSERT_TRUE(Place(u"C:\\f.bin", 0, R + 100, 3));
  ASSERT_TRUE(Place(u"C:\\g.bin", 0, 3 * K - 5 + R, 2 * K + 10));
  HANDLE fHandle = nullptr, gHandle = nullptr;
  FileRecord* f = OpenedRecord(u"C:\\f.bin", &fHandle);
  FileRecord* g = OpenedRecord(u"C:\\g.bin", &gHandle);
  ASSERT_NE(fHandle, nullptr);
  ASSERT_NE(gHandle, nullptr);
  struct Step {
    const char* what;
    FileRecord* moved;  // nullptr: no move
    ULONGLONG vcn, count, to;
    ULONGLONG from, start, end;
  };
  const Step steps[] = {
      {"f inside the first block", nullptr, 0, 0, 0, R, R, R + 100},
      {"the first block all free", f, 0, 3, R + K + 5, R, R, R + K + 5},
      {"two blocks all free, f at the next one's start", f, 0, 3, R + 2 * K, R, R, R + 2 * K},
      {"f across a block boundary", f, 0, 3, R + K - 1, R, R, R + K - 1},
      {"g's blocks all in use", nullptr, 0, 0, 0, R + 3 * K - 5, R + 5 * K + 5, kEnd},
      {"a hole in g's second block", g, K + 1000, 3, R + 200, R + 3 * K - 5, R + 4 * K + 995,
       R + 4 * K + 998},
  };
  for (const Step& step : steps) {
    if (step.moved != nullptr) {
      ASSERT_EQ(MoveClusterRange(step.moved, step.moved == f ? fHandle : gHandle, step.to, step.vcn,
                                 step.count, job_),
                1)
          << step.what;
    }
    ULONGLONG start = 0, end = 0;
    ASSERT_EQ(FindFreeRun(step.from, kEnd, 1, 1, kFirstFit, &start, &end, 1, job_), 1) << step.what;
    EXPECT_EQ(start, step.start) << step.what;
    EXPECT_EQ(end, step.end) << step.what;
  }
  CloseHandle(fHandle);
  CloseHandle(gHandle);
}

}  // namespace
