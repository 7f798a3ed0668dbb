#include "job_run.h"

#include "engine_hooks.h"
#include "engine_strings.h"
#include "free_space.h"
#include "job_heap.h"
#include "pass_table.h"
#include "engine_io.h"
#include "stage_progress.h"

namespace {

constexpr DWORD kWorkChars = 32767;
constexpr SIZE_T kRootPathChars = 3;  // "C:\"

void CutTrailingBackslash(WCHAR* text) {
  const SIZE_T length = TextLength(text);
  if (length > 0 && text[length - 1] == u'\\') text[length - 1] = 0;
}

// The mount point of job->path without its trailing backslash, on the job
// heap; the path itself when GetVolumePathNameW cannot answer. The answer is
// taken in a buffer of full size, so that a short relative path (".") gets
// the volume it lies on and is not mistaken for a root. nullptr without memory.
WCHAR* FindVolumePath(const WCHAR* path, WCHAR* work) {
  if (!Io().volumePathOf(path, work, kWorkChars)) CopyTextBounded(work, kWorkChars, path);
  CutTrailingBackslash(work);
  return JobHeapDupString(work);
}

// Opens the volume of job->volumePath through its volume name for reading.
// nullptr when the name cannot be found or the volume does not open.
HANDLE OpenVolume(DefragJob* job, WCHAR* work) {
  if (JoinText(work, kWorkChars, job->volumePath, u"\\") == 0) return nullptr;
  if (job->volumeName == nullptr ||
      !Io().volumeNameOf(work, job->volumeName, kJobTextChars)) {
    return nullptr;
  }
  CutTrailingBackslash(job->volumeName);
  return Io().open(job->volumeName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
}

// The number of clusters of the volume, from the head of its bitmap; 0 when
// the bitmap cannot be read.
ULONGLONG MeasureTotalClusters(HANDLE volume) {
  STARTING_LCN_INPUT_BUFFER start{};
  start.StartingLcn.QuadPart = 0;
  struct {
    LARGE_INTEGER startingLcn;
    LARGE_INTEGER bitmapSize;
    BYTE bits[8];
  } answer{};
  static_assert(sizeof(answer) == 24);
  DWORD returned = 0;
  if (!Io().control(volume, FSCTL_GET_VOLUME_BITMAP, &start, sizeof(start), &answer, sizeof(answer),
                    &returned) &&
      GetLastError() != ERROR_MORE_DATA) {
    return 0;
  }
  return static_cast<ULONGLONG>(answer.startingLcn.QuadPart) +
         static_cast<ULONGLONG>(answer.bitmapSize.QuadPart);
}

// Volume and free bytes of the path and the cluster size. When the
// free-space query fails the three figures stay 0 and the run goes on: the
// passes work in clusters, and only the reports and the fast area read them.
void MeasureVolumeBytes(DefragJob* job) {
  ULONGLONG total = 0, totalFree = 0;
  if (!Io().volumeSpace(job->path, &total, &totalFree)) return;
  job->volumeBytes = total;
  job->freeBytes = totalFree;
  job->bytesPerCluster = job->volumeBytes / job->totalClusters;
}

// 1 when the path's drive letter is the job's Windows folder's (A to Z
// folded); 0 when the folder is unknown.
INT32 IsOnWindowsDrive(const DefragJob* job) {
  const WCHAR* windows = job->windowsDirectory;
  if (windows == nullptr || windows[0] == 0 || job->path[0] == 0) return 0;
  return FoldCaseAscii(windows[0]) == FoldCaseAscii(job->path[0]) ? 1 : 0;
}

INT32 IsNtfsVolume(HANDLE volume) {
  NTFS_VOLUME_DATA_BUFFER data{};
  static_assert(sizeof(data) == 96);
  DWORD returned = 0;
  return Io().control(volume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof(data), &returned) ? 1
                                                                                                    : 0;
}

// Measures the open volume and settles the pass options for the path.
// 0 when the volume's cluster count cannot be read.
INT32 PrepareVolume(DefragJob* job) {
  job->totalClusters = MeasureTotalClusters(job->volume);
  if (job->totalClusters == 0) return 0;
  MeasureVolumeBytes(job);
  job->isDriveRoot = IsDriveRootPath(job->path);
  if (job->freeSpace == 1 && job->isDriveRoot == 1 && IsOnWindowsDrive(job) == 1) {
    // Half of one percent of the volume; none when its size is unknown.
    job->fastAreaClusters =
        job->bytesPerCluster == 0 ? 0 : ((job->volumeBytes / 1000) * 5) / job->bytesPerCluster;
  } else {
    job->freeSpace = 0;
  }
  if (job->isDriveRoot == 0) {
    job->optimizeDir = 0;
    job->optimizeSystem = 0;
    job->fillGaps = 0;
  }
  job->isNtfs = IsNtfsVolume(job->volume);
  return 1;
}

}  // namespace

INT32 IsDriveRootPath(const WCHAR* path) {
  const SIZE_T length = TextLength(path);
  return length > 0 && length <= kRootPathChars ? 1 : 0;
}

void RunJob(DefragJob* job) {
  if (job == nullptr) return;
  job->runOutcome = kRunVolumeUnavailable;
  if (job->path == nullptr) return;
  WCHAR* work = static_cast<WCHAR*>(JobHeapAlloc(kWorkChars * sizeof(WCHAR)));
  if (work == nullptr) return;
  // Backup semantics let the engine open every file.
  Io().enableBackupPrivilege();
  job->volumePath = FindVolumePath(job->path, work);
  if (job->volumePath != nullptr) {
    job->volume = OpenVolume(job, work);
    ForgetFreeSpace(job);  // a bitmap kept for an earlier handle is no longer this volume's
    if (job->volume != nullptr) {
      if (PrepareVolume(job) == 1) {
        job->runOutcome = kRunCompleted;
        RunPasses(job);
      }
      Io().close(job->volume);
      job->volume = nullptr;
      ForgetFreeSpace(job);
    }
    JobHeapFree(job->volumePath);
    job->volumePath = nullptr;
  }
  JobHeapFree(work);
}

void RunPasses(DefragJob* job) {
  for (const PassEntry& pass : Passes()) {
    if (PassIsEnabled(pass, job) == 0) continue;
    // Each pass starts from the volume as it is: what ran before it (the
    // analysis deletes files) may have changed its bitmap.
    ForgetFreeSpace(job);
    pass.run(job);
    // A volume that failed a write ends the run where it stands: its stage
    // does not end, so no host reports the pass as done.
    if (job->runOutcome == kRunVolumeFailed) return;
    // A damaged volume is analysed only: once its analysis's stage has ended
    // (the defragment pass ends it itself, before it would move anything),
    // no pass runs and no other stage ends.
    if (job->runOutcome == kRunVolumeDamaged) {
      if (pass.stage == StageAnalysis) FinishStage(StageAnalysis, job);
      return;
    }
    FinishStage(pass.stage, job);
    if (pass.endsRun == 1) return;
  }
}
