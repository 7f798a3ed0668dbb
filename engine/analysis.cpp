#include "analysis.h"

#include "engine_hooks.h"
#include "engine_io.h"
#include "engine_strings.h"
#include "file_tree.h"
#include "file_tree_walk.h"
#include "job_heap.h"
#include "mft_reader.h"
#include "pattern_list.h"
#include "run_list_check.h"
#include "directory_walk.h"
#include "file_open.h"
#include "file_predicates.h"
#include "stage_progress.h"
#include "system_file_figures.h"
#include "system_file_list.h"
#include "record_path.h"

namespace {

constexpr SIZE_T kPatternExtraChars = 10;

bool EndsWith(const WCHAR* text, WCHAR unit) {
  const SIZE_T length = TextLength(text);
  return length > 0 && text[length - 1] == unit;
}

void Append(WCHAR* text, const WCHAR* suffix) {
  SIZE_T length = TextLength(text);
  for (; *suffix != 0; ++suffix) text[length++] = *suffix;
  text[length] = 0;
}

// 1 when a search for pattern finds an entry; entry receives it.
bool FindsEntry(const WCHAR* pattern, WIN32_FIND_DATAW* entry) {
  HANDLE search = Io().findFirst(pattern, entry);
  if (search == nullptr) return false;
  Io().findClose(search);
  return true;
}

// The search pattern of the target: a folder (or a root) becomes
// "folder\*", a file stays its own path. nullptr when the target cannot be
// listed or the heap cannot give the buffer.
WCHAR* MakeSearchPattern(const WCHAR* path) {
  const SIZE_T length = TextLength(path);
  WCHAR* pattern = static_cast<WCHAR*>(JobHeapAlloc((length + kPatternExtraChars) * sizeof(WCHAR)));
  if (pattern == nullptr) return nullptr;
  CopyTextBounded(pattern, length + 1, path);
  if (EndsWith(pattern, u'\\')) Append(pattern, u"*");
  WIN32_FIND_DATAW entry{};
  if (!FindsEntry(pattern, &entry)) {
    if (!EndsWith(pattern, u'*')) Append(pattern, u"\\*");
  } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !EndsWith(pattern, u'*')) {
    const WCHAR* lastSeparator = nullptr;
    for (const WCHAR* unit = pattern; *unit != 0; ++unit) {
      if (*unit == u'\\') lastSeparator = unit;
    }
    if (lastSeparator == nullptr || lastSeparator[1] != 0) Append(pattern, u"\\*");
  }
  if (!FindsEntry(pattern, &entry)) {
    JobHeapFree(pattern);
    return nullptr;
  }
  return pattern;
}

// A read of the MFT that failed part-way leaves records without paths and
// their figures behind; the walk that follows starts from an empty model so
// that no file is counted twice.
void DiscardPartialModel(DefragJob* job) {
  DestroyFileTree(job->fileTree);
  job->fileTree = nullptr;
  FreeFolderPaths(job);
  job->directoryCount = 0;
  job->fileCount = 0;
  job->fileBytes = 0;
  job->fileClusters = 0;
  job->directoryZoneClusters = 0;
  job->fragmentedDirectoryCount = 0;
  job->fragmentedFileCount = 0;
  job->fragmentedBytes = 0;
  job->fragmentedClusters = 0;
}

// Takes a fragmented record out of the fragmentation figures.
void LowerFragmentedFigures(const FileRecord* record, DefragJob* job) {
  if (record->fragmented != 1) return;
  LowerFigure(record->isDirectory == 1 ? &job->fragmentedDirectoryCount : &job->fragmentedFileCount,
              1);
  LowerFigure(&job->fragmentedClusters, record->clusters);
  LowerFigure(&job->fragmentedBytes, record->size);
}

// Records the locked-file test opens: NTFS metadata, named streams (a ":"
// after the drive part), the hibernation file and the files of $Extend.
bool NeedsLockTest(const FileRecord* record) {
  if (record->mftNumber < 16) return true;
  const WCHAR* path = RecordPathText(record);
  const WCHAR* afterDrive = path;
  while (*afterDrive != 0 && *afterDrive != u'\\') ++afterDrive;
  for (const WCHAR* unit = afterDrive; *unit != 0; ++unit) {
    if (*unit == u':') return true;
  }
  return FindSubstringNoCase(path, u"hiberfil.sys") != nullptr ||
         FindSubstringNoCase(path, u"$extend") != nullptr;
}

// A fragmented record that cannot be opened stays in the tree, unmovable
// and out of the totals.
void ApplyLockTest(FileRecord* record, DefragJob* job) {
  HANDLE handle = OpenRecordForMove(record, job);
  if (handle != nullptr) {
    CloseRecordHandle(handle, job);
    return;
  }
  HoldRecordInPlace(record, job);
}

// Every special file stays where it is while Windows runs; where the host's
// rules let it move them, only the MFT does.
bool HoldsSpecialFile(const FileRecord* record, const DefragJob* job) {
  return job->policy.holdAllSpecialFiles == 1 || FindSubstringNoCase(RecordPathText(record), u"$Mft") != nullptr;
}

// Exclusion, deletion, the size window, the special files and the locked
// test on one record of an NTFS drive root.
void ApplyRootRules(FileRecord* record, DefragJob* job) {
  record->defragmented = 0;
  // Only the lists need the record's whole path, and only for the moment.
  // A record the walk already excluded (the MFT could not be read) is
  // counted once.
  if (record->excluded == 0 && job->excludeList != nullptr &&
      MatchesAnyPattern(RecordPathText(record), job->excludeList) == 1) {
    record->excluded = 1;
    job->excludedCount += 1;
  }
  // On a damaged volume a deletion would free clusters another file may
  // still hold.
  const WCHAR* path = job->deleteList != nullptr ? RecordPathText(record) : nullptr;
  if (job->runOutcome != kRunVolumeDamaged && path != nullptr &&
      MatchesAnyPattern(path, job->deleteList) == 1 && Io().remove(path)) {
    record->deleted = 1;
    job->deletedCount += 1;
    job->deletedBytes += record->size;
    record->size = 0;
    record->clusters = 0;
    record->extentCount = 0;
  }
  if (job->excludeSizeLow < record->size && record->size < job->excludeSizeHigh &&
      IsMovable(record) == 1) {
    record->excluded = 1;
    job->excludedCount += 1;
  }
  if (CheckSpecialFile(record, job) == 1 && HoldsSpecialFile(record, job)) {
    record->unmovable = 1;
    job->unmovableCount += 1;
    LowerFigure(&job->fileCount, 1);
    LowerFigure(&job->fileBytes, record->size);
    LowerFigure(&job->fileClusters, record->clusters);
    LowerFragmentedFigures(record, job);
    return;
  }
  if (record->fragmented == 1 && NeedsLockTest(record)) ApplyLockTest(record, job);
}

}  // namespace

void LowerFigure(ULONGLONG* field, ULONGLONG amount) { *field = FigureLess(*field, amount); }

void HoldRecordInPlace(FileRecord* record, DefragJob* job) {
  record->unmovable = 1;
  job->unmovableCount += 1;
  if (record->isDirectory == 1) {
    LowerFigure(&job->directoryCount, 1);
    LowerFigure(&job->directoryZoneClusters, record->clusters);
  } else {
    LowerFigure(&job->fileCount, 1);
  }
  LowerFigure(&job->fileBytes, record->size);
  LowerFigure(&job->fileClusters, record->clusters);
  LowerFragmentedFigures(record, job);
}

void AnalyzeVolume(DefragJob* job) {
  if (job == nullptr || job->path == nullptr) return;
  WCHAR* pattern = MakeSearchPattern(job->path);
  if (pattern == nullptr) return;
  const bool ntfsRoot = job->isNtfs == 1 && job->isDriveRoot == 1;
  bool readMft = false;
  if (ntfsRoot) {
    readMft = ReadMft(job) == 1;
    if (!readMft) {
      DiscardPartialModel(job);
      WalkDirectory(job, pattern);
    }
  } else {
    WalkDirectory(job, pattern);
  }
  JobHeapFree(pattern);

  // Before anything on the volume changes: runs that the bitmap does not
  // back (or, in the MFT's model, runs that share clusters) mean a damaged
  // volume, on which nothing is deleted or moved.
  if (job->stop.load() == 0) {
    const INT32 found = CheckRunsAgainstBitmap(job, readMft ? 1 : 0);
    if (found == kRunsOnFreeClusters || found == kRunsShareClusters) {
      job->runOutcome = kRunVolumeDamaged;
    }
  }
  // One walk for the rules and the report of each record: the rules of a
  // record change only that record and the job's figures, never what
  // another record is drawn as.
  for (FileRecordWalk walk(job); FileRecord* record = walk.Next();) {
    if (job->stop.load() != 0) break;
    if (HasOpenPath(record) != 1) continue;
    if (ntfsRoot) ApplyRootRules(record, job);
    if (record->deleted == 0) NotifyFileFinished(record, 0, record->clusters, job, 0);
  }
  if (job->isNtfs == 0 || job->optimizeDir == 0) {
    job->directoryZoneClusters = 0;
    job->optimizeDir = 0;
  }
  job->itemCount = job->fileCount + job->directoryCount;
  KeepSpecialFigures(job);
}
