// The job record's full and per-path initialisation, its release, and the
// job heap underneath.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "defrag_job.h"
#include "file_tree.h"
#include "job_heap.h"
#include "test_machine.h"

namespace {

// Every statistic and progress counter, totalClusters to lastPercent.
ULONGLONG DefragJob::* const kStatistics[] = {
    &DefragJob::totalClusters,
    &DefragJob::volumeBytes,
    &DefragJob::freeBytes,
    &DefragJob::layoutClusters,
    &DefragJob::layoutFiles,
    &DefragJob::bytesPerCluster,
    &DefragJob::fastAreaClusters,
    &DefragJob::directoryZoneClusters,
    &DefragJob::directoryCount,
    &DefragJob::fileCount,
    &DefragJob::fragmentedDirectoryCount,
    &DefragJob::fragmentedFileCount,
    &DefragJob::fileBytes,
    &DefragJob::fragmentedBytes,
    &DefragJob::fileClusters,
    &DefragJob::fragmentedClusters,
    &DefragJob::itemCount,
    &DefragJob::unmovableCount,
    &DefragJob::excludedCount,
    &DefragJob::deletedCount,
    &DefragJob::deletedBytes,
    &DefragJob::defragmentedDirectoryCount,
    &DefragJob::defragmentedFileCount,
    &DefragJob::defragmentedBytes,
    &DefragJob::defragmentedClusters,
    &DefragJob::analysisTotal,
    &DefragJob::gapCount,
    &DefragJob::progressCounter,
    &DefragJob::lastPercent,
};

// A record full of garbage, as a host's malloc gives it.
DefragJob* NewDirtyJob() {
  // Raw malloc rather than new: no constructor runs, so any field InitJob leaves alone keeps
  // whatever the block already held.
  auto* job = static_cast<DefragJob*>(std::malloc(sizeof(DefragJob)));
  // A fixed non-zero fill makes a field that InitJob skips show up as a non-zero, non-null value
  // in the checks, the same way on every run.
  std::memset(static_cast<void*>(job), 0xA5, sizeof(DefragJob));
  return job;
}

// Whether the job heap is there: only an existing heap gives out a block.
bool JobHeapIsThere() {
  // JobHeapAllocExisting gives null when no heap exists and, unlike JobHeapAlloc, never creates
  // one, so probing cannot change the answer it reports.
  void* probe = JobHeapAllocExisting(1);
  // The probe block is handed back before answering, so the check leaves JobHeapBytesInUse where
  // it was.
  JobHeapFree(probe);
  return probe != nullptr;
}

class DefragJobTest : public ::testing::Test {
 protected:
  // The job heap is process-wide; destroying it after each test keeps one test's heap from
  // deciding another test's JobHeapIsThere checks.
  void TearDown() override { DestroyJobHeap(); }
};

TEST_F(DefragJobTest, JobHeapBeforeItExists) {
  // Start with no heap, whatever earlier tests in the process left behind.
  DestroyJobHeap();
  EXPECT_FALSE(JobHeapIsThere());
  EXPECT_EQ(JobHeapAllocExisting(16), nullptr);
  EXPECT_EQ(JobHeapDupStringExisting(u"x"), nullptr);
  JobHeapFree(reinterpret_cast<void*>(0x1234));  // no heap: nothing happens
  EXPECT_FALSE(JobHeapIsThere());
  // JobHeapAlloc, unlike the Existing variants, creates the heap on demand.
  void* block = JobHeapAlloc(16);
  EXPECT_NE(block, nullptr);
  EXPECT_TRUE(JobHeapIsThere());
  JobHeapFree(block);
}

TEST_F(DefragJobTest, JobHeapStrings) {
  WCHAR* copy = JobHeapDupString(u"C:\\Data");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"C:\\Data");
  // A null source still gives a buffer of 8 WCHARs, with the first one zero.
  WCHAR* empty = JobHeapNewString(8, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  // The count includes the terminator: 4 WCHARs hold three characters and the null, so "abcdef"
  // becomes "abc".
  WCHAR* cut = JobHeapNewString(4, u"abcdef");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(std::u16string(cut), u"abc") << "a longer text is cut to the buffer";
  // A buffer of zero WCHARs cannot hold even the terminator, so no string is made.
  EXPECT_EQ(JobHeapNewString(0, u"a"), nullptr);
}

TEST_F(DefragJobTest, FullInitialisationSetsTheDefaults) {
  // The machine's configuration is where InitJob finds the windows directory it copies into the
  // job.
  quarn_test::TestMachine machine("[windows]\ndirectory = D:\\WinNT\\\n");
  DefragJob* job = NewDirtyJob();
  // Mode 1 is the full initialisation: every field checked below must be set, whatever garbage
  // NewDirtyJob left in it.
  InitJob(job, 1);
  EXPECT_EQ(job->stop.load(), 0);
  EXPECT_EQ(job->path, nullptr);
  EXPECT_EQ(job->volumePath, nullptr);
  EXPECT_EQ(job->volume, nullptr);
  EXPECT_EQ(job->isNtfs, 0);
  EXPECT_EQ(job->lowPriority, 0);
  EXPECT_EQ(job->optimizeDir, 1);
  EXPECT_EQ(job->optimizeSystem, 0);
  EXPECT_EQ(job->freeSpace, 1);
  EXPECT_EQ(job->fillGaps, 0);
  EXPECT_EQ(job->analyzeOnly, 0);
  EXPECT_EQ(job->reportLevel, 3);
  EXPECT_EQ(job->bootMode, 0);
  // Walking the kStatistics table means a counter added to that table is checked here without a
  // new line.
  for (ULONGLONG DefragJob::*field : kStatistics) EXPECT_EQ(job->*field, 0u);
  EXPECT_EQ(job->excludeSizeLow, 0u);
  EXPECT_EQ(job->excludeSizeHigh, 0u);
  EXPECT_EQ(job->fileTree, nullptr);
  EXPECT_EQ(job->excludeList, nullptr);
  EXPECT_EQ(job->deleteList, nullptr);
  EXPECT_EQ(job->specialFiles, nullptr);
  ASSERT_NE(job->volumeName, nullptr);
  ASSERT_NE(job->windowsDirectory, nullptr);
  EXPECT_EQ(std::u16string(job->windowsDirectory), u"D:\\WinNT\\");
  EXPECT_TRUE(JobHeapIsThere()) << "the full initialisation creates the job heap";
  // Mode 1 releases the job's data and destroys the heap; the record itself came from malloc, so
  // free gives it back.
  ReleaseJobData(job, 1);
  EXPECT_FALSE(JobHeapIsThere()) << "the final release destroys the job heap";
  std::free(job);
}

TEST_F(DefragJobTest, WindowsDirectoryEndsWithOneBackslash) {
  const std::pair<const char*, std::u16string> cases[] = {
      {"C:\\Windows\\", u"C:\\Windows\\"},
      {"D:\\", u"D:\\"},  // a drive root keeps its one backslash
  };
  for (const auto& [directory, expected] : cases) {
    // Each case builds its own machine, job and heap, so nothing carries over from one directory
    // to the next.
    quarn_test::TestMachine machine(std::string("[windows]\ndirectory = ") + directory + "\n");
    DefragJob* job = NewDirtyJob();
    InitJob(job, 1);
    ASSERT_NE(job->windowsDirectory, nullptr);
    EXPECT_EQ(std::u16string(job->windowsDirectory), expected);
    ReleaseJobData(job, 1);
    std::free(job);
  }
}

// The per-path reset (full 0, and any value but 1) keeps the options, the
// stop flag, the lists, the size window and the buffers.
TEST_F(DefragJobTest, PerPathResetKeepsTheOptions) {
  // 0 is the per-path mode; 2 and -1 show that only exactly 1 selects the full initialisation.
  for (INT32 full : {0, 2, -1}) {
    SCOPED_TRACE(full);
    quarn_test::TestMachine machine;
    DefragJob* job = NewDirtyJob();
    // A full initialisation first, so the heap and the buffers the reset must keep already exist.
    InitJob(job, 1);
    job->stop.store(1);
    // Every option is moved off its default, so a reset that put defaults back would fail the
    // checks after it.
    job->lowPriority = 1;
    job->optimizeDir = 0;
    job->optimizeSystem = 1;
    job->freeSpace = 0;
    job->fillGaps = 1;
    job->analyzeOnly = 1;
    job->reportLevel = 1;
    job->bootMode = 2;
    job->excludeSizeLow = 5;
    job->excludeSizeHigh = 9;
    job->excludeList = NewPatternList();
    job->deleteList = NewPatternList();
    job->path = u"C:\\";
    job->isNtfs = 1;
    for (ULONGLONG DefragJob::*field : kStatistics) job->*field = 12;
    // Pointers captured before the reset; equality afterwards shows the same buffers were kept
    // rather than allocated again.
    WCHAR* volumeName = job->volumeName;
    WCHAR* windowsDirectory = job->windowsDirectory;
    PatternList* excludeList = job->excludeList;

    InitJob(job, full);
    EXPECT_EQ(job->stop.load(), 1) << "a stop also ends the later paths";
    EXPECT_EQ(job->lowPriority, 1);
    EXPECT_EQ(job->optimizeDir, 0);
    EXPECT_EQ(job->optimizeSystem, 1);
    EXPECT_EQ(job->freeSpace, 0);
    EXPECT_EQ(job->fillGaps, 1);
    EXPECT_EQ(job->analyzeOnly, 1);
    EXPECT_EQ(job->reportLevel, 1);
    EXPECT_EQ(job->excludeSizeLow, 5u);
    EXPECT_EQ(job->excludeSizeHigh, 9u);
    EXPECT_EQ(job->excludeList, excludeList);
    EXPECT_EQ(job->volumeName, volumeName);
    EXPECT_EQ(job->windowsDirectory, windowsDirectory);
    // bootMode, unlike the other options, goes back to 0 on a per-path reset.
    EXPECT_EQ(job->bootMode, 0);
    EXPECT_EQ(job->path, nullptr);
    EXPECT_EQ(job->isNtfs, 0);
    for (ULONGLONG DefragJob::*field : kStatistics) EXPECT_EQ(job->*field, 0u);
    ReleaseJobData(job, 1);
    std::free(job);
  }
}

TEST_F(DefragJobTest, ReleaseAfterEachPathFreesTreeAndSpecialFiles) {
  quarn_test::TestMachine machine;
  DefragJob* job = NewDirtyJob();
  InitJob(job, 1);
  // A per-path reset right after the full one leaves no tree and no special-file list, so the
  // first release has nothing to free.
  InitJob(job, 0);
  ReleaseJobData(job, 0);  // nothing to free
  // Baseline taken after the empty release: the blocks below must return the heap to exactly this
  // figure.
  const SIZE_T before = JobHeapBytesInUse();
  for (ULONGLONG key = 0; key < 50; ++key) {
    auto* record = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
    ASSERT_NE(record, nullptr);
    std::memset(static_cast<void*>(record), 0, sizeof(FileRecord));
    // key % 3 puts many records under equal keys, so the tree being released holds duplicates.
    record->firstLcn = key % 3;
    record->openPath = JobHeapDupString(u"C:\\file");
    for (int run = 0; run < 3; ++run) {
      auto* extent = static_cast<Extent*>(JobHeapAlloc(sizeof(Extent)));
      ASSERT_NE(extent, nullptr);
      extent->lcn = key;
      extent->nextVcn = run + 1;
      // Prepending gives each record a list of three runs that the release has to walk and free.
      extent->next = record->extents;
      record->extents = extent;
    }
    InsertFileRecord(record, job);
  }
  auto* special = static_cast<SpecialFileList*>(JobHeapAlloc(sizeof(SpecialFileList)));
  ASSERT_NE(special, nullptr);
  special->record = nullptr;
  special->names = NewPatternList();
  AddPatternEntry(special->names, u"C:\\$Mft");
  special->next = static_cast<SpecialFileList*>(JobHeapAlloc(sizeof(SpecialFileList)));
  ASSERT_NE(special->next, nullptr);
  // This node names the tree's root record and has no names, so the release must cope with a node
  // whose record also sits in the tree and whose pattern list is null.
  special->next->record = job->fileTree;
  special->next->names = nullptr;
  special->next->next = nullptr;
  job->specialFiles = special;
  // Guards that the setup really used the heap; otherwise the equality checks below would prove
  // nothing.
  ASSERT_GT(JobHeapBytesInUse(), before);

  // Every block of the tree (records, paths, runs) and of the special-file
  // list (nodes, names) is back on the heap, not only out of the job.
  ReleaseJobData(job, 0);
  EXPECT_EQ(job->fileTree, nullptr);
  EXPECT_EQ(job->specialFiles, nullptr);
  EXPECT_EQ(JobHeapBytesInUse(), before);
  ReleaseJobData(job, 0);  // a second release frees nothing twice
  EXPECT_EQ(JobHeapBytesInUse(), before);
  EXPECT_TRUE(JobHeapIsThere()) << "the heap outlives the per-path release";
  ReleaseJobData(job, 7);  // unknown mode: nothing
  EXPECT_TRUE(JobHeapIsThere());
  // Only mode 1 destroys the heap.
  ReleaseJobData(job, 1);
  EXPECT_FALSE(JobHeapIsThere());
  std::free(job);
}

// Without a job there is nothing to release: the heap of the job that does
// exist, and its blocks, stay.
TEST_F(DefragJobTest, ReleaseOfNoJobDoesNothing) {
  quarn_test::TestMachine machine;
  DefragJob* job = NewDirtyJob();
  InitJob(job, 1);
  // A block owned by no job: a release of a null job must leave it and the heap alone.
  void* block = JobHeapAlloc(100);
  ASSERT_NE(block, nullptr);
  const SIZE_T inUse = JobHeapBytesInUse();
  // Both modes return at once for a null job; even mode 1 must not destroy the heap here.
  for (INT32 mode : {0, 1}) {
    ReleaseJobData(nullptr, mode);
    EXPECT_TRUE(JobHeapIsThere()) << "mode " << mode;
    EXPECT_EQ(JobHeapBytesInUse(), inUse) << "mode " << mode;
  }
  // Handed back before the final release, so the heap's destruction is the job's own doing.
  JobHeapFree(block);
  ReleaseJobData(job, 1);
  std::free(job);
}

}  // namespace
