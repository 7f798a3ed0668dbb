#include "directory_walk.h"

#include <cstring>

#include "analysis.h"
#include "engine_strings.h"
#include "file_tree.h"
#include "job_heap.h"
#include "disk_busy.h"
#include "extent_list.h"
#include "file_open.h"
#include "file_predicates.h"
#include "retrieval_pointers.h"
#include "engine_io.h"

namespace {

// "first\second" (with suffix appended) on the job heap; nullptr without memory.
WCHAR* JoinPath(const WCHAR* first, const WCHAR* second, const WCHAR* suffix) {
  const SIZE_T length = TextLength(first) + 1 + TextLength(second) + TextLength(suffix);
  WCHAR* text = static_cast<WCHAR*>(JobHeapAlloc((length + 1) * sizeof(WCHAR)));
  if (text == nullptr) return nullptr;
  swprintf(text, length + 1, u"%s\\%s%s", first, second, suffix);
  return text;
}

void FreeRecord(FileRecord* record) {
  FreeExtentList(record);
  JobHeapFree(record->openPath);
  JobHeapFree(record);
}

// A record of the walk for one entry; nullptr when the heap cannot give it.
FileRecord* NewWalkRecord(const WCHAR* folder, const WIN32_FIND_DATAW& entry, const DefragJob* job) {
  FileRecord* record = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
  if (record == nullptr) return nullptr;
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  record->openPath = JoinPath(folder, entry.cFileName, u"");
  if (record->openPath == nullptr) {
    JobHeapFree(record);
    return nullptr;
  }
  // A host that sizes files by their clusters learns the size when the runs
  // are read.
  record->size = job->policy.sizeFromClusters == 1
                     ? 0
                     : (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
  record->mftNumber = static_cast<DWORD>(job->policy.walkMftNumber);
  const DWORD attributes = entry.dwFileAttributes;
  record->compressedOrSparse =
      (attributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) != 0 ? 1 : 0;
  record->isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
  record->gapCandidate = 1;
  return record;
}

// Whether the record's size lies strictly inside the job's size window.
bool InSizeWindow(const FileRecord* record, const DefragJob* job) {
  return job->excludeSizeLow < record->size && record->size < job->excludeSizeHigh;
}

// Exclusion by list and by size. A record matching both is one excluded
// record and is counted once.
void ApplyWalkExclusions(FileRecord* record, DefragJob* job) {
  const bool byList = MatchesAnyPattern(record->openPath, job->excludeList) == 1;
  const bool bySize = InSizeWindow(record, job);
  if (byList || bySize) {
    record->excluded = 1;
    job->excludedCount += 1;
  }
}

// Reads the record's runs and adds it to the model. false when the entry
// cannot be opened or its runs cannot be read (the record is freed then).
bool AddWalkRecord(FileRecord* record, DefragJob* job) {
  HANDLE handle = OpenRecordForMove(record, job);
  if (handle == nullptr) {
    FreeRecord(record);
    job->unmovableCount += 1;
    return false;
  }
  const INT32 read = GetExtents(record, handle, job);
  CloseRecordHandle(handle, job);
  if (read == 0) {
    FreeRecord(record);
    job->unmovableCount += 1;
    return false;
  }
  // A size known only from the runs is tested against the window now.
  if (job->policy.sizeFromClusters == 1 && record->excluded == 0 && InSizeWindow(record, job)) {
    record->excluded = 1;
    job->excludedCount += 1;
  }
  // The zone is sized for every directory, or for the fragmented ones only
  // where the host's rules say so.
  if (record->isDirectory == 1 && (job->policy.zoneFragmentedDirectoriesOnly == 0 ||
                                   IsRangeFragmented(record, 0, record->clusters) == 1)) {
    job->directoryZoneClusters += record->clusters;
  }
  NoteFragmentation(record, job);
  if (record->isDirectory == 1) {
    job->directoryCount += 1;
  } else {
    job->fileCount += 1;
  }
  job->fileClusters += record->clusters;
  record->defragmented = 0;
  InsertFileRecord(record, job);
  return true;
}

bool IsDotEntry(const WCHAR* name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

}  // namespace

void WalkDirectory(DefragJob* job, const WCHAR* pattern) {
  if (job == nullptr || pattern == nullptr) return;
  WCHAR* folder = JobHeapDupString(pattern);
  if (folder == nullptr) return;
  WCHAR* lastSeparator = nullptr;
  for (WCHAR* unit = folder; *unit != 0; ++unit) {
    if (*unit == u'\\') lastSeparator = unit;
  }
  if (lastSeparator != nullptr) *lastSeparator = 0;

  WIN32_FIND_DATAW entry{};
  HANDLE search = Io().findFirst(pattern, &entry);
  if (search == nullptr) {
    JobHeapFree(folder);
    return;
  }
  do {
    WaitWhileDiskBusy(job);
    if (job->stop.load() != 0) break;
    if (IsDotEntry(entry.cFileName)) continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      WCHAR* inner = JoinPath(folder, entry.cFileName, u"\\*");
      if (inner != nullptr) {
        WalkDirectory(job, inner);
        JobHeapFree(inner);
      }
    }
    FileRecord* record = NewWalkRecord(folder, entry, job);
    if (record == nullptr) break;
    ApplyWalkExclusions(record, job);
    AddWalkRecord(record, job);
  } while (Io().findNext(search, &entry));
  Io().findClose(search);
  JobHeapFree(folder);
}
