#include "defrag_job.h"

#include "engine_io.h"
#include "engine_strings.h"
#include "file_tree.h"
#include "free_space.h"
#include "job_heap.h"
#include "pass_switches.h"
#include "record_path.h"

namespace {

// The Windows folder followed by a backslash; the empty text when the folder
// cannot be read or the backslash does not fit. A folder that is a drive
// root already ends with its backslash and gets no second one.
void FillWindowsDirectory(WCHAR* buffer) {
  if (buffer == nullptr) return;
  const UINT length = Io().windowsDirectory(buffer, kJobTextChars);
  if (length == 0 || length + 1 >= kJobTextChars) {
    buffer[0] = 0;
    return;
  }
  if (buffer[length - 1] == u'\\') return;
  buffer[length] = u'\\';
  buffer[length + 1] = 0;
}

}  // namespace

void InitJob(DefragJob* job, INT32 full) {
  if (job == nullptr) return;
  job->path = nullptr;
  job->volumePath = nullptr;
  job->volume = nullptr;
  job->isNtfs = 0;
  if (full == 1) {
    job->freeSpaceMap = nullptr;  // the heap is new: nothing to free
    job->lowPriority = 0;
    SetPassSwitches(PassSwitches{}, job);
    job->analyzeOnly = 0;
    job->stop.store(0);
    job->excludeList = nullptr;
    job->deleteList = nullptr;
    job->reportLevel = 3;
    job->windowsDirectory = JobHeapNewString(kJobTextChars, nullptr);
    job->volumeName = JobHeapNewString(kJobTextChars, nullptr);
    FillWindowsDirectory(job->windowsDirectory);
    job->excludeSizeLow = 0;
    job->excludeSizeHigh = 0;
    job->policy = kWindowsRunPolicy;
  }
  job->totalClusters = 0;
  job->volumeBytes = 0;
  job->freeBytes = 0;
  job->layoutClusters = 0;
  job->layoutFiles = 0;
  job->bytesPerCluster = 0;
  job->fastAreaClusters = 0;
  job->directoryZoneClusters = 0;
  job->directoryCount = 0;
  job->fileCount = 0;
  job->fragmentedDirectoryCount = 0;
  job->fragmentedFileCount = 0;
  job->fileBytes = 0;
  job->fragmentedBytes = 0;
  job->fileClusters = 0;
  job->fragmentedClusters = 0;
  job->itemCount = 0;
  job->unmovableCount = 0;
  job->excludedCount = 0;
  job->deletedCount = 0;
  job->deletedBytes = 0;
  job->defragmentedDirectoryCount = 0;
  job->defragmentedFileCount = 0;
  job->defragmentedBytes = 0;
  job->defragmentedClusters = 0;
  job->analysisTotal = 0;
  job->gapCount = 0;
  job->progressCounter = 0;
  job->lastPercent = 0;
  job->fileTree = nullptr;
  job->folderPaths = nullptr;
  job->specialFiles = nullptr;
  job->analysedFigures = KeptSpecialFigures{};
  for (ULONGLONG& count : job->mftRecordFaults) count = 0;
  job->bootMode = 0;
  job->isDriveRoot = 0;
  job->runOutcome = kRunCompleted;
  job->failedMoveCount = 0;
  job->lastMoveError = ERROR_SUCCESS;
  if (full != 1) ForgetFreeSpace(job);
}

void FreeSpecialFileList(SpecialFileList* node) {
  while (node != nullptr) {
    SpecialFileList* next = node->next;
    JobHeapFree(node);
    node = next;
  }
}

namespace {

// The per-path release: the tree (freed block by block when freeTree, else
// left to the heap's destruction) and the special-file list. The pointers are
// cleared at once, so that a second release frees nothing twice.
void ReleasePathData(DefragJob* job, bool freeTree) {
  if (freeTree) {
    DestroyFileTree(job->fileTree);
    FreeFolderPaths(job);
  } else {
    LeaveFileTreeToHeap(job->fileTree);
  }
  job->fileTree = nullptr;
  job->folderPaths = nullptr;
  if (job->specialFiles != nullptr) {
    FreePatternList(job->specialFiles->names);
    FreeSpecialFileList(job->specialFiles);
    job->specialFiles = nullptr;
  }
}

}  // namespace

void ReleaseLastPathData(DefragJob* job) {
  if (job == nullptr) return;
  ReleasePathData(job, false);
}

// The pointers freed here are cleared at once, so that a second release
// (or a release without a run in between) frees nothing twice.
void ReleaseJobData(DefragJob* job, INT32 mode) {
  if (job == nullptr) return;
  if (mode == 0) {
    ReleasePathData(job, true);
    return;
  }
  if (mode != 1) return;
  FreePatternList(job->excludeList);
  FreePatternList(job->deleteList);
  job->excludeList = nullptr;
  job->deleteList = nullptr;
  JobHeapFree(job->windowsDirectory);
  JobHeapFree(job->volumeName);
  job->windowsDirectory = nullptr;
  job->volumeName = nullptr;
  DestroyJobHeap();
  // Whatever else pointed into the heap went with it.
  job->freeSpaceMap = nullptr;
  job->fileTree = nullptr;
  job->folderPaths = nullptr;
  job->specialFiles = nullptr;
  job->volumePath = nullptr;
}
