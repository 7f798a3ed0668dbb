#include "mft_record.h"

#include <cstring>

#include "ntfs_attributes.h"
#include "file_tree.h"
#include "job_heap.h"
#include "mft_paths.h"
#include "mft_reader.h"
#include "ntfs_layout.h"
#include "file_predicates.h"
#include "stream_name.h"

namespace {

constexpr ULONGLONG kRootDirectory = 5;
constexpr ULONGLONG kStreamsOnStack = 8;

void ReleaseState(RecordParseState* state, bool withRuns) {
  if (withRuns) FreeStreamRuns(state->streams);
  FreeStreamNodes(state->streams);
  state->streams = nullptr;
  state->longName = nullptr;
  state->shortName = nullptr;
}

ULONGLONG FirstRealLcn(const Extent* extent) {
  for (; extent != nullptr; extent = extent->next) {
    if (extent->lcn != kVirtualLcn) return extent->lcn;
  }
  return 0;
}

// Counts a new record in the job's statistics, as every stream is one file
// (or directory) of the model.
void CountRecord(FileRecord* record, const StreamNode* stream, DefragJob* job) {
  if (record->isDirectory == 1) {
    job->directoryCount += 1;
  } else {
    job->fileCount += 1;
  }
  if (stream != nullptr && stream->attributeType == ntfs_layout::kData) {
    job->fileBytes += record->size;
  }
  if (stream != nullptr) {
    job->fileClusters += record->clusters;
    if (record->isDirectory == 1) job->directoryZoneClusters += record->clusters;
  }
  // A record without runs has no clusters and is never fragmented.
  NoteFragmentation(record, job);
}

// Notes the number's folder name and parent for path resolution: only a
// directory's name is ever part of another record's path, so a file keeps
// no second copy of its name here, nor a parent. A number noted already
// keeps its folder.
bool NoteInTable(MftRecordTable* table, ULONGLONG number, const RecordParseState* state) {
  if (table == nullptr || number >= table->count || table->folderOf[number] != 0) return true;
  const WCHAR* name = state->longName != nullptr ? state->longName : state->shortName;
  if (name == nullptr || state->isDirectory != 1) return true;
  return AddFolder(table, number, name, state->parentMftNumber);
}

// Answers answer with site in *why (when given).
INT32 Answer(INT32 answer, MftRecordFaultSite* why, MftRecordFaultSite site) {
  if (why != nullptr) *why = site;
  return answer;
}

}  // namespace

INT32 ParseMftRecord(BYTE* buffer, ULONGLONG size, ULONGLONG number, MftRecordTable* table,
                     DefragJob* job, MftRecordFaultSite* why, FileRecord** first) {
  if (first != nullptr) *first = nullptr;
  const MftRecordFaultSite badSize{MftRecordFault::kBadRecordSize, 0, number};
  if (buffer == nullptr || job == nullptr) return Answer(0, why, badSize);
  ntfs_layout::ByteSpan span{buffer, static_cast<SIZE_T>(size)};
  ULONGLONG baseReference = 0;
  WORD flags = 0;
  if (!span.U64(ntfs_layout::record::kBaseRecord, &baseReference) ||
      !span.U16(ntfs_layout::record::kFlags, &flags)) {
    return Answer(0, why, badSize);
  }
  // An extension record, read through its base's list. The whole reference
  // counts: the MFT's own extension records name record 0, with a sequence
  // number, while a base record's reference is 0 altogether.
  if (baseReference != 0) return Answer(1, why, MftRecordFaultSite{});
  const BYTE* area = nullptr;
  ULONGLONG areaLength = 0;
  if (!RecordAttributeArea(buffer, size, &area, &areaLength)) {
    return Answer(0, why, MftRecordFaultSite{MftRecordFault::kBadAttributeArea, 0, number});
  }

  RecordParseState state;  // its 1 KiB of name room needs no zeroing
  state.mftNumber = number;
  state.walkedRecord = number;
  state.parentMftNumber = kRootDirectory;
  state.isDirectory = (flags & ntfs_layout::record::kFlagDirectory) != 0 ? 1 : 0;
  state.baseAttributes = area;
  state.baseAttributesLength = areaLength;
  const MftRecordFaultSite noMemory{MftRecordFault::kOutOfMemory, 0, number};
  ParseAttributes(&state, area, areaLength, 0, job);
  if (state.damaged != 0) {
    ReleaseState(&state, true);
    return Answer(0, why, state.fault);  // every exit that fails the walk notes its fault
  }
  if (state.longName != nullptr) {
    state.parentMftNumber = state.longParent;
  } else if (state.shortName != nullptr) {
    state.parentMftNumber = state.shortParent;
  }

  // Records are made for every stream first and only then counted and
  // inserted, so that a failed allocation leaves the model as it was.
  ULONGLONG streamCount = 0;
  for (StreamNode* node = state.streams; node != nullptr; node = node->next) ++streamCount;
  const ULONGLONG recordCount = streamCount == 0 ? 1 : streamCount;
  // Most records give a stream or two: their list stays on the stack.
  FileRecord* madeHere[kStreamsOnStack];
  FileRecord** made = recordCount <= kStreamsOnStack
                          ? madeHere
                          : static_cast<FileRecord**>(JobHeapAlloc(recordCount * sizeof(FileRecord*)));
  if (made == nullptr) {
    ReleaseState(&state, true);
    return Answer(0, why, noMemory);
  }
  StreamNode* stream = state.streams;
  ULONGLONG madeCount = 0;
  for (; madeCount < recordCount; ++madeCount) {
    FileRecord* record = static_cast<FileRecord*>(JobHeapAlloc(sizeof(FileRecord)));
    WCHAR* name = BuildStreamName(state.longName, state.longNameLength, state.shortName,
                                   state.shortNameLength, stream);
    const bool nameWanted = state.longName != nullptr || state.shortName != nullptr ||
                            HasStreamPart(stream) == 1;
    if (record == nullptr || (name == nullptr && nameWanted)) {
      JobHeapFree(record);
      JobHeapFree(name);
      break;
    }
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    record->name = name;
    record->size = stream != nullptr ? stream->dataSize : state.dataSize;
    record->clusters = stream != nullptr ? stream->clusters : 0;
    record->extents = stream != nullptr ? stream->extents : nullptr;
    record->firstLcn = FirstRealLcn(record->extents);
    record->extentCount = state.runCount;
    record->mftNumber = static_cast<DWORD>(number);
    record->parentMftNumber = state.parentMftNumber;
    record->isDirectory = state.isDirectory;
    record->compressedOrSparse = state.compressedOrSparse;
    record->gapCandidate = 1;
    made[madeCount] = record;
    if (stream != nullptr) stream = stream->next;
  }
  if (madeCount != recordCount) {
    for (ULONGLONG i = 0; i < madeCount; ++i) {
      JobHeapFree(made[i]->name);
      JobHeapFree(made[i]);
    }
    if (made != madeHere) JobHeapFree(made);
    ReleaseState(&state, true);
    return Answer(0, why, noMemory);
  }

  // The table entry of a number is the record children find their folder
  // through; a directory's folder path never takes a stream part.
  bool noted = true;
  stream = state.streams;
  for (ULONGLONG i = 0; i < recordCount; ++i) {
    CountRecord(made[i], stream, job);
    InsertFileRecord(made[i], job);
    if (i == 0) noted = NoteInTable(table, number, &state);
    if (stream != nullptr) stream = stream->next;
  }
  if (first != nullptr) *first = made[0];
  if (made != madeHere) JobHeapFree(made);
  ReleaseState(&state, false);
  return noted ? Answer(1, why, state.loss) : Answer(0, why, noMemory);
}

bool RecordFollowsAttributeList(const BYTE* buffer, ULONGLONG size, ULONGLONG clusterBytes,
                                ListDataStart* list) {
  *list = ListDataStart{};
  if (buffer == nullptr) return false;
  ntfs_layout::ByteSpan span{buffer, static_cast<SIZE_T>(size)};
  ULONGLONG baseReference = 0;
  WORD flags = 0;
  if (!span.U64(ntfs_layout::record::kBaseRecord, &baseReference) ||
      !span.U16(ntfs_layout::record::kFlags, &flags) || baseReference != 0) {
    return false;
  }
  const BYTE* area = nullptr;
  ULONGLONG areaLength = 0;
  return RecordAttributeArea(buffer, size, &area, &areaLength) &&
         FindAttributeList(area, areaLength, clusterBytes, list);
}
