// RunJob and the analysis on built NTFS volumes: a drive root through the
// MFT, a folder and a file through the walk, the pass options a path clears,
// a volume that cannot be opened, the lists and the deletion of files.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "analysis.h"
#include "directory_walk.h"
#include "file_tree.h"
#include "job_heap.h"
#include "job_run.h"
#include "pattern_list.h"
#include "recording_hooks.h"
#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "record_path.h"

namespace {

namespace ni = quarn::ntfs_image;
using quarn_test::EventsOf;
using quarn_test::ClearHookEvents;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// "/Data/x" as "C:\Data\x".
std::u16string WindowsPath(char drive, const std::string& path) {
  std::string text = std::string(1, drive) + ":" + path;
  std::replace(text.begin(), text.end(), '/', '\\');
  return Wide(text);
}

// One machine for the whole program: C: the Windows drive (the "small"
// shape), D: a second volume the deletion test may change, Q: the install
// folder.
class JobRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new quarn_test::TestMachine();
    const auto images = machine_->dir() / "images";
    c_ = quarn_test::BuildTestVolume(images, "small", 1, {}, "c.img");
    d_ = quarn_test::BuildTestVolume(images, "small", 2, {{"windows", "0"}}, "d.img");
    machine_->WriteIni("[drives]\nC: = " + c_ + "\nD: = " + d_ +
                       "\nQ: = install/\n[windows]\ndirectory = C:\\Windows\\\n");
    WriteSetting(u"", u"Path", u"Q:\\");
    WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
    cLayout_ = new std::vector<ni::StreamLayout>(quarn_test::LayoutOf(c_));
  }
  static void TearDownTestSuite() {
    delete cLayout_;
    delete machine_;
  }

  void SetUp() override {
    ASSERT_FALSE(c_.empty());
    ASSERT_FALSE(d_.empty());
    std::memset(static_cast<void*>(&job_), 0, sizeof(job_));
    InitJob(&job_, 1);
    job_.analyzeOnly = 1;
  }
  void TearDown() override {
    ReleaseJobData(&job_, 0);
    ReleaseJobData(&job_, 1);
  }

  // Runs one path as a host does: reset, path, RunJob.
  void Run(const std::u16string& path) {
    ReleaseJobData(&job_, 0);
    InitJob(&job_, 0);
    path_ = path;
    job_.path = path_.c_str();
    ClearHookEvents();
    RunJob(&job_);
  }

  // The data streams under folder (a "/Data/" prefix) with clusters.
  static std::vector<ni::StreamLayout> DataStreamsUnder(const std::string& folder) {
    std::vector<ni::StreamLayout> found;
    for (const auto& s : *cLayout_) {
      if (s.path.rfind(folder, 0) == 0 && s.type == "$DATA" && s.stream.empty() && !s.resident) {
        found.push_back(s);
      }
    }
    return found;
  }

  static std::vector<FileRecord*> Records(DefragJob* job) {
    std::vector<FileRecord*> records;
    for (FileRecord* r = FirstFileRecord(job->fileTree); r != nullptr; r = NextFileRecord(r)) {
      records.push_back(r);
    }
    return records;
  }

  // Only stage 0 ended, with 100 before it.
  void ExpectOnlyAnalysisEnded() {
    const auto stages = EventsOf("stage");
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].stage, 0);
    const auto progress = EventsOf("progress");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].stage, 0);
    EXPECT_EQ(progress[0].percent, 100u);
  }

  static quarn_test::TestMachine* machine_;
  static std::string c_, d_;
  static std::vector<ni::StreamLayout>* cLayout_;
  DefragJob job_;
  std::u16string path_;
};

quarn_test::TestMachine* JobRunTest::machine_ = nullptr;
std::string JobRunTest::c_, JobRunTest::d_;
std::vector<ni::StreamLayout>* JobRunTest::cLayout_ = nullptr;

TEST_F(JobRunTest, DriveRootIsReadFromTheMft) {
  Run(u"C:\\");
  EXPECT_EQ(job_.runOutcome, kRunCompleted);
  EXPECT_EQ(job_.isDriveRoot, 1);
  EXPECT_EQ(job_.isNtfs, 1);
  EXPECT_EQ(job_.bytesPerCluster, 4096u);
  EXPECT_EQ(job_.totalClusters * job_.bytesPerCluster, job_.volumeBytes);
  EXPECT_GT(job_.freeBytes, 0u);
  EXPECT_LT(job_.freeBytes, job_.volumeBytes);
  EXPECT_EQ(job_.volume, nullptr);
  EXPECT_EQ(job_.volumePath, nullptr);
  ExpectOnlyAnalysisEnded();

  // The special files: the MFT, the paging file and the four hives, taken
  // out of the totals and unmovable.
  ASSERT_NE(job_.specialFiles, nullptr);
  int specials = 0;
  for (SpecialFileList* n = job_.specialFiles->next; n != nullptr; n = n->next) {
    ++specials;
    EXPECT_EQ(n->record->unmovable, 1);
  }
  EXPECT_EQ(specials, 6);

  // Every record with a path is announced once, in tree order.
  std::vector<FileRecord*> announced;
  for (const auto& call : EventsOf("finished")) {
    announced.push_back(call.record);
    EXPECT_EQ(call.count, call.record->clusters);
  }
  std::vector<FileRecord*> withPath;
  for (FileRecord* r : Records(&job_)) {
    if (HasOpenPath(r) == 1 && r->deleted == 0) withPath.push_back(r);
  }
  EXPECT_EQ(announced, withPath);
  EXPECT_EQ(job_.itemCount, job_.fileCount + job_.directoryCount);

  // The fragmented files of \Fragmented are found fragmented, each once.
  for (const auto& s : DataStreamsUnder("/Fragmented/")) {
    const std::u16string path = WindowsPath('C', s.path);
    int found = 0;
    for (FileRecord* r : Records(&job_)) {
      if (HasOpenPath(r) == 1 && path == RecordPathText(r)) {
        ++found;
        EXPECT_EQ(r->fragmented, s.runs > 1 ? 1 : 0) << s.path;
        EXPECT_EQ(r->clusters, s.clusters) << s.path;
      }
    }
    EXPECT_EQ(found, 1) << s.path;
  }
}

TEST_F(JobRunTest, FolderAndFileAreWalked) {
  const auto fragmented = DataStreamsUnder("/Fragmented/");
  ASSERT_FALSE(fragmented.empty());
  Run(u"C:\\Fragmented");
  EXPECT_EQ(job_.runOutcome, kRunCompleted);
  EXPECT_EQ(job_.isDriveRoot, 0);
  EXPECT_EQ(job_.specialFiles, nullptr);
  EXPECT_EQ(job_.fileCount, fragmented.size());
  EXPECT_EQ(job_.directoryCount, 0u);
  ULONGLONG clusters = 0, fragmentedCount = 0;
  for (const auto& s : fragmented) {
    clusters += s.clusters;
    if (s.runs > 1) ++fragmentedCount;
  }
  EXPECT_EQ(job_.fileClusters, clusters);
  EXPECT_EQ(job_.fragmentedFileCount, fragmentedCount);
  for (FileRecord* r : Records(&job_)) {
    EXPECT_EQ(r->mftNumber, kWalkMftNumber);
    EXPECT_NE(r->openPath, nullptr);
  }
  ExpectOnlyAnalysisEnded();

  const auto& file = fragmented.front();
  Run(WindowsPath('C', file.path));
  EXPECT_EQ(job_.fileCount, 1u);
  EXPECT_EQ(job_.fileClusters, file.clusters);
  EXPECT_EQ(job_.itemCount, 1u);
  ExpectOnlyAnalysisEnded();

  // A trailing backslash names the folder as well.
  Run(u"C:\\Fragmented\\");
  EXPECT_EQ(job_.fileCount, fragmented.size());
}

// The walk's records under the two policies: while Windows runs a record
// carries the walk's own record number and its file's byte size, and every
// directory sizes the directory zone; at boot time the number is 0, the size
// is that of the clusters, and only fragmented directories size the zone.
TEST_F(JobRunTest, TheWalkFollowsTheRunPolicy) {
  std::map<std::u16string, ULONGLONG> byteSizes;
  for (const auto& s : DataStreamsUnder("/Data/")) byteSizes[WindowsPath('C', s.path)] = s.dataSize;
  ULONGLONG windowsZone = 0;
  for (const RunPolicy& policy : {kWindowsRunPolicy, kBootTimeRunPolicy}) {
    const bool boot = policy.sizeFromClusters == 1;
    SCOPED_TRACE(boot ? "boot time" : "while Windows runs");
    job_.policy = policy;
    // The walk itself: a folder target's run clears the zone afterwards, as
    // the directory pass does not run on it.
    Run(u"C:\\Data");
    const ULONGLONG bytesPerCluster = job_.bytesPerCluster;
    ReleaseJobData(&job_, 0);
    InitJob(&job_, 0);
    job_.bytesPerCluster = bytesPerCluster;
    WalkDirectory(&job_, u"C:\\Data\\*");
    ULONGLONG allDirectories = 0, fragmentedDirectories = 0;
    size_t sized = 0;
    for (FileRecord* r : Records(&job_)) {
      EXPECT_EQ(r->mftNumber, policy.walkMftNumber);
      if (r->isDirectory == 1) {
        allDirectories += r->clusters;
        if (r->fragmented == 1) fragmentedDirectories += r->clusters;
        continue;
      }
      const auto known = byteSizes.find(RecordPathText(r));
      if (known == byteSizes.end()) continue;
      ++sized;
      EXPECT_EQ(r->size, boot ? r->clusters * job_.bytesPerCluster : known->second)
          << std::string(known->first.begin(), known->first.end());
    }
    EXPECT_GT(sized, 10u);
    EXPECT_EQ(job_.directoryZoneClusters, boot ? fragmentedDirectories : allDirectories);
    if (!boot) windowsZone = job_.directoryZoneClusters;
  }
  EXPECT_GT(windowsZone, 0u) << "the folders of \\Data have clusters of their own";
}

// A path of at most three characters is a drive root, whichever separator
// it has: each is read from the MFT, with the special files, and counts as
// the root C:\ does.
TEST_F(JobRunTest, ShortPathsAreDriveRoots) {
  Run(u"C:\\");
  const ULONGLONG files = job_.fileCount;
  const ULONGLONG directories = job_.directoryCount;
  for (const char16_t* path : {u"C:/", u"c:", u"C:\\"}) {
    Run(path);
    EXPECT_EQ(job_.runOutcome, kRunCompleted);
    EXPECT_EQ(job_.isDriveRoot, 1);
    EXPECT_NE(job_.specialFiles, nullptr);
    EXPECT_EQ(job_.fileCount, files);
    EXPECT_EQ(job_.directoryCount, directories);
  }
  Run(u"C:/Data");
  EXPECT_EQ(job_.isDriveRoot, 0);
  EXPECT_EQ(job_.specialFiles, nullptr);
}

TEST_F(JobRunTest, PathsClearThePassesThatDoNotApply) {
  job_.optimizeDir = 1;
  job_.optimizeSystem = 1;
  job_.fillGaps = 1;
  job_.freeSpace = 1;
  Run(u"D:\\");  // a drive root, but not the Windows drive
  EXPECT_EQ(job_.isDriveRoot, 1);
  EXPECT_EQ(job_.freeSpace, 0);
  EXPECT_EQ(job_.fastAreaClusters, 0u);
  EXPECT_EQ(job_.optimizeDir, 1);
  EXPECT_EQ(job_.fillGaps, 1);
  Run(u"C:\\Data");  // a folder
  EXPECT_EQ(job_.optimizeDir, 0);
  EXPECT_EQ(job_.optimizeSystem, 0);
  EXPECT_EQ(job_.fillGaps, 0);
  Run(u"c:\\");  // the Windows drive afterwards: what was cleared stays off
  EXPECT_EQ(job_.optimizeDir, 0);
  EXPECT_EQ(job_.optimizeSystem, 0);
  EXPECT_EQ(job_.fillGaps, 0);
  EXPECT_EQ(job_.freeSpace, 0);

  // On its own the Windows drive keeps the fast area: half of one percent.
  job_.freeSpace = 1;
  Run(u"c:");
  EXPECT_EQ(job_.isDriveRoot, 1);
  EXPECT_EQ(job_.freeSpace, 1);
  EXPECT_EQ(job_.fastAreaClusters, job_.volumeBytes / 1000 * 5 / job_.bytesPerCluster);
  EXPECT_GT(job_.fastAreaClusters, 0u);
}

TEST_F(JobRunTest, VolumeThatCannotBeOpenedRunsNothing) {
  for (const char16_t* path : {u"Q:\\", u"X:\\", u"Q:\\exclude.txt"}) {
    Run(path);
    EXPECT_EQ(job_.runOutcome, kRunVolumeUnavailable);
    EXPECT_TRUE(quarn_test::HookEvents().empty());
    EXPECT_EQ(job_.fileTree, nullptr);
    EXPECT_EQ(job_.bytesPerCluster, 0u);
    EXPECT_EQ(job_.volume, nullptr);
  }
}

// The volume's own name opens and reads its cluster count, but the
// free-space query refuses it: the run goes on with the three byte figures
// at 0.
TEST_F(JobRunTest, FailedFreeSpaceQueryLeavesTheByteFiguresAtZero) {
  Run(u"\\\\.\\C:");
  EXPECT_EQ(job_.runOutcome, kRunCompleted);
  EXPECT_GT(job_.totalClusters, 0u);
  EXPECT_EQ(job_.volumeBytes, 0u);
  EXPECT_EQ(job_.freeBytes, 0u);
  EXPECT_EQ(job_.bytesPerCluster, 0u);
  EXPECT_GT(job_.fileCount, 0u);
  ExpectOnlyAnalysisEnded();
}

TEST_F(JobRunTest, ExclusionAndSizeWindowCountEachRecordOnce) {
  const auto fragmented = DataStreamsUnder("/Fragmented/");
  AddPatternEntry(job_.excludeList = NewPatternList(), u"C:\\Fragmented\\*");
  // Every file of \Fragmented also lies inside the size window.
  job_.excludeSizeLow = 0;
  job_.excludeSizeHigh = kNoUpperSizeBound;
  Run(u"C:\\Fragmented");
  EXPECT_EQ(job_.excludedCount, fragmented.size());
  for (FileRecord* r : Records(&job_)) EXPECT_EQ(r->excluded, 1);

  job_.excludeSizeHigh = 0;
  Run(u"C:\\");
  EXPECT_EQ(job_.excludedCount, fragmented.size());
}

TEST_F(JobRunTest, DeletionListDeletesOnTheVolume) {
  const auto before = quarn_test::ManifestOf(d_);
  std::vector<std::string> doomed;
  for (const auto& e : before.entries) {
    if (e.path.rfind("/Fragmented/", 0) == 0 && e.stream.empty() && e.path.back() != '/') {
      doomed.push_back(e.path);
    }
  }
  ASSERT_FALSE(doomed.empty());
  job_.deleteList = NewPatternList();
  AddPatternEntry(job_.deleteList, u"D:\\Fragmented\\*");
  Run(u"D:\\Fragmented");  // a folder: the deletion list does not apply
  EXPECT_EQ(job_.deletedCount, 0u);
  Run(u"D:\\");
  EXPECT_EQ(job_.deletedCount, doomed.size());
  EXPECT_GT(job_.deletedBytes, 0u);
  for (FileRecord* r : Records(&job_)) {
    if (r->deleted == 0) continue;
    EXPECT_EQ(r->size, 0u);
    EXPECT_EQ(r->clusters, 0u);
  }
  for (const auto& call : EventsOf("finished")) EXPECT_EQ(call.record->deleted, 0);
  ReleaseJobData(&job_, 0);

  const auto after = quarn_test::ManifestOf(d_);
  const auto diff = ni::CompareManifests(before, after);
  EXPECT_TRUE(diff.changed.empty());
  EXPECT_TRUE(diff.added.empty());
  EXPECT_EQ(diff.missing, doomed);
  EXPECT_TRUE(quarn_test::VolumeIsSound(d_));
}

}  // namespace
