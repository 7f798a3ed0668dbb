// The gap filling finds its files through an index; walking the whole
// candidate list for every file placed, as the pass once did, must give the
// very same run. Two copies of each built volume (NTFS of several shapes,
// FAT16 and FAT32) are analysed alike; the pass fills the gaps of one, the
// list walk those of the other, and the files moved, their order, where
// they went and what became of every record are compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "command_run.h"
#include "fat_test_image.h"
#include "file_open.h"
#include "file_tree.h"
#include "free_space.h"
#include "job_heap.h"
#include "job_run.h"
#include "list_walk.h"
#include "mover.h"
#include "record_path.h"
#include "recording_hooks.h"
#include "settings.h"
#include "stage_progress.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

namespace fs = std::filesystem;
using quarn_test::HookEvents;

bool Stopped(const DefragJob* job) { return job->stop.load() != 0; }

// The gap filling as it was: the pass's own survey and list, then every
// free run filled from the volume start up with the candidate walked for in
// the whole list for each file placed.
void FillGapsByListWalk(DefragJob* job) {
  job->lastPercent = 0;
  job->progressCounter = 0;
  job->gapCount = 0;
  GapCandidate* list = nullptr;
  if (PrepareGapCandidates(job, &list)) {
    ULONGLONG position = 0;
    while (!Stopped(job)) {
      ULONGLONG gapStart = 0, gapEnd = 0;
      if (FindFreeRun(position, 0, 0, 1, kFirstFit, &gapStart, &gapEnd, 0, job) == 0 || gapEnd <= gapStart) {
        break;
      }
      UpdateStageProgress(StageFillGaps, job);
      const ULONGLONG end = gapEnd;
      for (INT32 depth = 0; depth < job->policy.gapFileLimit && gapStart < gapEnd && !Stopped(job); ++depth) {
        FileRecord* best = quarn_test::LargestFittingByWalk(gapStart, gapEnd - gapStart, list);
        if (best == nullptr) break;
        best->gapCandidate = 0;
        HANDLE handle = OpenRecordForMove(best, job);
        if (handle != nullptr) {
          MoveFileRange(best, handle, gapStart, 0, best->clusters, job, 0);
          CloseHandle(handle);
        }
        gapStart += best->clusters;
      }
      position = end;
    }
  }
  FreeGapCandidates(list);
}

// A path without its drive letter, so that the two copies' runs compare.
std::string WithoutDrive(const WCHAR* path) {
  if (path == nullptr) return "(none)";
  std::u16string text(path);
  if (text.size() >= 2 && text[1] == u':') text.erase(0, 2);
  return std::string(text.begin(), text.end());
}

// What one run of a gap filling did: every move begun and ended, in order,
// and afterwards every record of the tree with its place and flag.
struct FillRun {
  std::vector<std::string> moves;
  std::vector<std::string> records;
  size_t movesBegun = 0;
};

// Analyses the drive root (e.g. u"C:\\") as RunJob does, then fills its gaps
// with fill on the volume opened again.
FillRun AnalyseAndFill(const std::u16string& root, const std::function<void(DefragJob*)>& fill) {
  FillRun run;
  DefragJob job{};
  InitJob(&job, 1);
  InitJob(&job, 0);
  job.analyzeOnly = 1;
  job.freeSpace = 0;  // no fast area on either copy, whichever drive holds Windows
  job.path = root.c_str();
  RunJob(&job);
  EXPECT_EQ(job.runOutcome, kRunCompleted);
  job.volume = CreateFileW(job.volumeName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(job.volume, INVALID_HANDLE_VALUE) << GetLastError();
  if (job.volume != INVALID_HANDLE_VALUE) {
    ForgetFreeSpace(&job);
    quarn_test::ClearHookEvents();
    fill(&job);
    for (const quarn_test::HookEvent& e : HookEvents()) {
      if (e.kind == "started") {
        run.moves.push_back("begun " + WithoutDrive(RecordPathText(e.record)) + " " + std::to_string(e.count));
        run.movesBegun += 1;
      } else if (e.kind == "finished") {
        run.moves.push_back("ended " + WithoutDrive(RecordPathText(e.record)) + " " + std::to_string(e.result));
      }
    }
    for (FileRecord* r = FirstFileRecord(job.fileTree); r != nullptr; r = NextFileRecord(r)) {
      run.records.push_back(WithoutDrive(RecordPathText(r)) + " at " + std::to_string(r->firstLcn) + " +" +
                            std::to_string(r->clusters) + " candidate " + std::to_string(r->gapCandidate));
    }
    CloseHandle(job.volume);
  }
  job.volume = nullptr;
  ForgetFreeSpace(&job);
  quarn_test::ClearHookEvents();
  ReleaseJobData(&job, 0);
  ReleaseJobData(&job, 1);
  return run;
}

struct BuiltVolume {
  const char* name;
  // Makes the image at the path given.
  std::function<void(const fs::path&)> make;
};

void PrintTo(const BuiltVolume& volume, std::ostream* out) { *out << volume.name; }

class SameMovesAsTheListWalk : public ::testing::TestWithParam<BuiltVolume> {};

TEST_P(SameMovesAsTheListWalk, SameFilesToTheSamePlacesInTheSameOrder) {
  quarn_test::TempDir dir("quarn-fill-gaps-same");
  const fs::path indexed = dir.path() / "indexed.img";
  const fs::path walked = dir.path() / "walked.img";
  GetParam().make(indexed);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(fs::copy_file(indexed, walked));
  quarn_test::TestMachine machine("[drives]\nE: = " + indexed.string() + "\nF: = " + walked.string() +
                                  "\nQ: = install/\n");
  WriteSetting(u"", u"Path", u"Q:\\");

  const FillRun byIndex = AnalyseAndFill(u"E:\\", FillGapsPass);
  const FillRun byWalk = AnalyseAndFill(u"F:\\", FillGapsByListWalk);

  EXPECT_EQ(byIndex.moves, byWalk.moves);
  EXPECT_EQ(byIndex.records, byWalk.records);
  // The volume gives the pass work: many files placed, not a run of nothing.
  EXPECT_GE(byWalk.movesBegun, 10u);
}

// An NTFS volume of the builder: shape, seed and fields.
std::function<void(const fs::path&)> Ntfs(const std::string& shape, uint64_t seed,
                                          const quarn_test::ShapeFields& fields = {}) {
  return [=](const fs::path& image) {
    const std::string built = quarn_test::BuildTestVolume(image.parent_path(), shape, seed, fields,
                                                          image.filename().string());
    ASSERT_FALSE(built.empty());
  };
}

// A fragmented FAT volume of the builder, its pieces packed tight; deleting
// a few of its small files opens the gaps.
std::function<void(const fs::path&)> Fat(int bits, uint32_t seed) {
  return [=](const fs::path& image) {
    quarn_fat_test::MakeFragmentedImage(image, bits, seed);
    const std::string command = "mdel -i " + quarn_test::ShellQuoted(image.string()) +
                                " '::/small_1*.bin' '::/small_3*.bin' '::/Deep Folder/A long file name number 2*.txt'";
    ASSERT_EQ(quarn_fat_test::Shell(command), 0) << command;
  };
}

INSTANTIATE_TEST_SUITE_P(
    BuiltVolumes, SameMovesAsTheListWalk,
    ::testing::Values(
        BuiltVolume{"Fragmented", Ntfs("fragmented", 1)},
        // Many small files of few sizes: equal sizes meet at almost every gap.
        BuiltVolume{"ManySmallEqualSizes",
                    Ntfs("fragmented", 2, {{"files", "1500"}, {"folders", "30"}, {"min-file-size", "512"},
                                           {"max-file-size", "4K"}, {"fragmented-files", "200"},
                                           {"min-fragments", "2"}, {"max-fragments", "6"},
                                           {"fragmented-file-size", "8K"}})},
        BuiltVolume{"SmallWithWindows", Ntfs("small", 3)},
        BuiltVolume{"Fat16", Fat(16, 5)},
        BuiltVolume{"Fat32", Fat(32, 6)}),
    [](const ::testing::TestParamInfo<BuiltVolume>& param) { return std::string(param.param.name); });

}  // namespace
