#include "mft_reader.h"

#include <cstring>

#include "file_tree.h"
#include "file_tree_bulk.h"
#include "job_heap.h"
#include "ntfs_record.h"
#include "extent_list.h"
#include "listed_records.h"
#include "file_predicates.h"
#include "mft_paths.h"
#include "mft_record.h"
#include "ntfs_fixups.h"
#include "ntfs_geometry.h"
#include "retrieval_pointers.h"
#include "volume_read.h"
#include "engine_io.h"

namespace {

constexpr ULONGLONG kChunkBytes = 0x80000;
// The most of one attribute list the scan asks to have read ahead: lists of
// thousands of entries, and sizes a damaged header makes up, are read as
// they are parsed.
constexpr ULONGLONG kListReadAheadBytes = 0x40000;
// How far ahead of the chunk being read the scan keeps the MFT asked for,
// topped up a step at a time: deeper than the system's own read-ahead, so
// that the disk is kept busy through its slow moments and across the jumps
// from one of the MFT's runs to the next.
constexpr ULONGLONG kMftReadAheadBytes = 0x2000000;
constexpr ULONGLONG kMftReadAheadStep = 0x800000;
constexpr ULONGLONG kBootReadBytes = 4096;  // whole sectors of any sector size
// Record numbers, and the folder places of the table, fit a DWORD.
constexpr ULONGLONG kMaxRecords = 0xFFFFFFFFULL;

// The $MFT file's own record, with its runs read through the file system.
FileRecord* ReadMftFileRecord(DefragJob* job) {
  FileRecord* record = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
  if (record == nullptr) return nullptr;
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  static const WCHAR kSuffix[] = u"\\$MFT";
  const WCHAR* volumePath = job->volumePath != nullptr ? job->volumePath : u"";
  SIZE_T length = 0;
  while (volumePath[length] != 0) ++length;
  record->openPath = static_cast<WCHAR*>(JobHeapAlloc((length + 6) * sizeof(WCHAR)));
  if (record->openPath == nullptr) {
    JobHeapFree(record);
    return nullptr;
  }
  std::memcpy(record->openPath, volumePath, length * sizeof(WCHAR));
  std::memcpy(record->openPath + length, kSuffix, sizeof(kSuffix));
  HANDLE handle = Io().open(record->openPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
  INT32 ok = 0;
  if (handle != nullptr) {
    ok = GetExtents(record, handle, job);
    Io().close(handle);
  }
  if (ok == 0 || record->clusters == 0 || record->extents == nullptr) {
    FreeExtentList(record);
    JobHeapFree(record->openPath);
    JobHeapFree(record);
    return nullptr;
  }
  return record;
}

ULONGLONG LastNextVcn(const Extent* extent) {
  ULONGLONG last = 0;
  for (; extent != nullptr; extent = extent->next) {
    if (extent->nextVcn > last) last = extent->nextVcn;
  }
  return last;
}

// Counts a record that gave no file, or only part of one, by its reason.
void CountRecordFault(DefragJob* job, MftRecordFault reason) {
  if (reason != MftRecordFault::kNone) job->mftRecordFaults[static_cast<SIZE_T>(reason)] += 1;
}

// Parses record number `number` of the scan (fixed up) into the job's
// model and counts what it lost; where its folder is known already, the
// record takes its path now, as the folder's shared path and its own name.
void ParseScannedRecord(DefragJob* job, MftRecordTable* table, BYTE* record, ULONGLONG number) {
  MftRecordFaultSite why{};
  FileRecord* first = nullptr;
  ParseMftRecord(record, ActiveNtfsGeometry()->recordSize, number, table, job, &why, &first);
  CountRecordFault(job, why.reason);
  ResolveFolderDuringScan(table, number, job);
  ResolvePathDuringScan(first, table, job);
}

// Parses the records the scan set aside, in the order of their lists' data,
// each read again from the MFT (which the scan has just brought into the
// cache) and parsed as the scan would have; their FileRecords then take the
// places in the bulk that the scan's order gives them. Answers false when a
// read of the MFT fails (the records before it are parsed).
bool ParseListedRecords(DefragJob* job, MftRecordTable* table, ListedRecords* listed, BYTE* chunk) {
  const ULONGLONG size = ActiveNtfsGeometry()->recordSize;
  const SIZE_T scanned = GatheredRecordCount(job);
  SortListedRecords(listed);
  bool read = true;
  for (SIZE_T k = 0; k < listed->count; ++k) {
    const ULONGLONG number = listed->records[k].number;
    if (ReadMftBytes(job, number * size, chunk, size) == 0) {
      read = false;
      break;
    }
    MftRecordFault fixups = MftRecordFault::kNone;
    if (ApplyFixups(chunk, size, &fixups) != 1) {
      CountRecordFault(job, fixups);
      continue;
    }
    ParseScannedRecord(job, table, chunk, number);
  }
  MergeGatheredByMftNumber(job, scanned);
  FreeListedRecords(listed);
  return read;
}

// Sets aside record number of the scan, whose list's data starts as list
// says, and has the volume read that data ahead: the lists lie all over the
// volume, and read one by one after the scan each would wait for its own
// seek. False when the heap cannot hold one more record set aside.
bool SetAsideAndReadAhead(ListedRecords* listed, VolumeReadAheads* readAheads, ULONGLONG number,
                          const ListDataStart& list) {
  if (!SetAsideListedRecord(listed, number, list.firstLcn)) return false;
  if (list.firstLcn != 0) {
    const ULONGLONG cluster = ActiveNtfsGeometry()->bytesPerCluster;
    const ULONGLONG bytes = list.firstRunBytes < kListReadAheadBytes ? list.firstRunBytes : kListReadAheadBytes;
    // An LCN whose byte offset would pass 2^64 lies past any volume.
    if (list.firstLcn <= ~0ULL / cluster) AddVolumeReadAhead(readAheads, list.firstLcn * cluster, bytes);
  }
  return true;
}

// Hands every record in use of the MFT to the parser, chunk by chunk; those
// that follow an attribute list wait until the chunks are all read. Answers
// false when a read of the MFT fails.
bool ScanRecords(DefragJob* job, MftRecordTable* table, BYTE* chunk) {
  const NtfsGeometry* geometry = ActiveNtfsGeometry();
  const ULONGLONG size = geometry->recordSize;
  const ULONGLONG perChunk = kChunkBytes / size;
  ListedRecords listed;
  VolumeReadAheads readAheads{job->volume, {}, 0};
  const ULONGLONG mftBytes = geometry->recordCount * size;
  ULONGLONG askedUpTo = size;  // the MFT's bytes asked for so far: [size, askedUpTo)
  for (ULONGLONG i = 1; i < geometry->recordCount && job->stop.load() == 0;) {
    const ULONGLONG chunkStart = i;
    const ULONGLONG chunkEnd =
        geometry->recordCount - i < perChunk ? geometry->recordCount : i + perChunk;
    if (askedUpTo < mftBytes && askedUpTo - chunkStart * size < kMftReadAheadBytes) {
      const ULONGLONG target = chunkStart * size + kMftReadAheadBytes + kMftReadAheadStep;
      const ULONGLONG upTo = target < mftBytes ? target : mftBytes;
      AddMftReadAhead(&readAheads, askedUpTo, upTo - askedUpTo);
      SendVolumeReadAheads(&readAheads);
      askedUpTo = upTo;
    }
    if (ReadMftBytes(job, chunkStart * size, chunk, (chunkEnd - chunkStart) * size) == 0) {
      SendVolumeReadAheads(&readAheads);
      ParseListedRecords(job, table, &listed, chunk);
      return false;
    }
    for (; i < chunkEnd && job->stop.load() == 0; ++i) {
      BYTE* record = chunk + (i - chunkStart) * size;
      MftRecordFault fixups = MftRecordFault::kNone;
      if (ApplyFixups(record, size, &fixups) != 1) {
        CountRecordFault(job, fixups);
        continue;
      }
      ListDataStart list{};
      if (RecordFollowsAttributeList(record, size, geometry->bytesPerCluster, &list) &&
          SetAsideAndReadAhead(&listed, &readAheads, i, list)) {
        continue;
      }
      ParseScannedRecord(job, table, record, i);
    }
  }
  SendVolumeReadAheads(&readAheads);
  return ParseListedRecords(job, table, &listed, chunk);
}

// What FinishRecordPath needs beside the record.
struct PathStep {
  MftRecordTable* table;
  DefragJob* job;
};

// Gives a record of the scan its folder, if it has none yet; a record whose
// parents do not lead to the root has no path and lets its name go. A
// second call changes nothing.
void FinishRecordPath(FileRecord* record, void* context) {
  const PathStep* step = static_cast<const PathStep*>(context);
  ResolvePath(record, step->table, step->job);
  if (record->folderPath == nullptr) {
    JobHeapFree(record->name);
    record->name = nullptr;
  }
}

// The $MFT record joins the model as an unmovable file.
void AddMftFileRecord(FileRecord* record, DefragJob* job) {
  const NtfsGeometry* geometry = ActiveNtfsGeometry();
  record->size = record->clusters * geometry->bytesPerCluster;
  record->unmovable = 1;
  record->mftNumber = 0;
  record->gapCandidate = 0;
  job->fileCount += 1;
  job->fileBytes += record->size;
  job->fileClusters += record->clusters;
  NoteFragmentation(record, job);
  InsertFileRecord(record, job);
}

}  // namespace

INT32 ReadMft(DefragJob* job) {
  if (job == nullptr || job->volume == nullptr || job->volume == INVALID_HANDLE_VALUE) return 0;
  BYTE* chunk = static_cast<BYTE*>(JobHeapAlloc(kChunkBytes));
  if (chunk == nullptr) return 0;
  NtfsGeometry* geometry = ActiveNtfsGeometry();
  NtfsGeometry found{};
  if (ReadVolumeBytes(job->volume, 0, chunk, kBootReadBytes, kBootReadBytes) == 0 ||
      ReadNtfsGeometry(chunk, kBootReadBytes, &found) == 0) {
    JobHeapFree(chunk);
    return 0;
  }
  *geometry = found;

  FileRecord* mft = ReadMftFileRecord(job);
  if (mft == nullptr) {
    JobHeapFree(chunk);
    return 0;
  }
  geometry->mftRuns = mft->extents;
  const ULONGLONG bytes = LastNextVcn(mft->extents) * geometry->bytesPerCluster;
  geometry->recordCount = bytes / geometry->recordSize;
  MftRecordTable* table = nullptr;
  if (geometry->recordCount != 0 && geometry->recordCount <= kMaxRecords) {
    table = NewMftRecordTable(geometry->recordCount);
  }
  // The scan brings every record at once: they are sorted into the tree in
  // one go when it ends (read in full or not). A record number gives a
  // record for each of its streams, so a volume with named streams and
  // folders' bitmaps gives more records than numbers: the room asked for
  // holds a quarter more, as growing it would copy every record gathered
  // into fresh memory (room never reached is never touched).
  const ULONGLONG expected = geometry->recordCount + geometry->recordCount / 4;
  BeginFileTreeBulk(job, table != nullptr ? expected : 0);
  const bool scanned = table != nullptr && ScanRecords(job, table, chunk);
  JobHeapFree(chunk);
  geometry->mftRuns = nullptr;  // the runs stay with the $MFT record
  if (!scanned) {
    EndFileTreeBulk(job);
    KeepFolderPaths(table, job);  // records of the part read point to them
    FreeMftRecordTable(table);
    FreeExtentList(mft);
    JobHeapFree(mft->openPath);
    JobHeapFree(mft);
    return 0;
  }

  // The records get their folders in MFT order, which is their order in
  // memory but for those that followed a list, before the sort; the table
  // goes before the sort needs its room, the folder paths staying with the
  // records. Only when the tree held records the bulk did not gather (the
  // bulk then ends here) are the folders found by a walk of the tree.
  PathStep step{table, job};
  if (!VisitGatheredRecords(job, FinishRecordPath, &step)) {
    EndFileTreeBulk(job);
    for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr;
         record = NextFileRecord(record)) {
      FinishRecordPath(record, &step);
    }
  }
  KeepFolderPaths(table, job);
  FreeMftRecordTable(table);
  // $MFT joins last: into the bulk while it is open, where it sorts behind
  // the records of its key as an insertion after them would put it, so that
  // the tree is built once with nothing hung after it.
  AddMftFileRecord(mft, job);
  EndFileTreeBulk(job);
  return 1;
}
