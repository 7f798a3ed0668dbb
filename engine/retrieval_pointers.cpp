#include "retrieval_pointers.h"

#include <cstring>

#include "job_heap.h"
#include "disk_busy.h"
#include "extent_list.h"
#include "engine_io.h"

namespace {

constexpr DWORD kRunsPerAnswer = 1000;
constexpr DWORD kAnswerBytes = 16 + 16 * kRunsPerAnswer;  // header, then next VCN and LCN per run
constexpr int kQueryBudget = 1000;

// One answer of FSCTL_GET_RETRIEVAL_POINTERS, aligned for its 8-byte fields.
union RetrievalAnswer {
  RETRIEVAL_POINTERS_BUFFER buffer;
  ULONGLONG words[kAnswerBytes / 8];
};
static_assert(sizeof(RetrievalAnswer) == kAnswerBytes);

// One query from startVcn on: answers the error (0 for success) and fills
// answer. ERROR_MORE_DATA asks for another query.
DWORD QueryRuns(HANDLE handle, ULONGLONG startVcn, RetrievalAnswer* answer, DefragJob* job) {
  WaitWhileDiskBusy(job);
  STARTING_VCN_INPUT_BUFFER input{};
  input.StartingVcn.QuadPart = static_cast<LONGLONG>(startVcn);
  std::memset(answer, 0, 16);
  DWORD returned = 0;
  if (Io().control(handle, FSCTL_GET_RETRIEVAL_POINTERS, &input, sizeof(input), answer, sizeof(*answer),
                   &returned)) {
    return 0;
  }
  return GetLastError();
}

// Walks every answer for handle and calls visit(lcn, nextVcn, previousVcn)
// per run. Answers the last error (0, ERROR_HANDLE_EOF or a failure), or
// ERROR_MORE_DATA when the query budget ran out; lastCount gets the run
// count of the last answer.
template <typename Visit>
DWORD WalkRuns(HANDLE handle, DefragJob* job, ULONGLONG* lastCount, Visit visit) {
  RetrievalAnswer answer;
  ULONGLONG startVcn = 0;
  for (int budget = kQueryBudget; budget > 0; --budget) {
    const DWORD error = QueryRuns(handle, startVcn, &answer, job);
    if (error != 0 && error != ERROR_MORE_DATA) return error;
    DWORD count = answer.buffer.ExtentCount;
    if (count > kRunsPerAnswer) count = kRunsPerAnswer;
    *lastCount = count;
    ULONGLONG previous = static_cast<ULONGLONG>(answer.buffer.StartingVcn.QuadPart);
    for (DWORD i = 0; i < count; ++i) {
      // The runs follow the 16-byte header as pairs of 8-byte words.
      const ULONGLONG nextVcn = answer.words[2 + 2 * i];
      const ULONGLONG lcn = answer.words[3 + 2 * i];
      if (!visit(lcn, nextVcn, previous)) return ERROR_NOT_ENOUGH_MEMORY;
      previous = nextVcn;
    }
    if (error == 0) return 0;
    if (previous <= startVcn) return ERROR_INVALID_DATA;  // an answer that does not advance
    startVcn = previous;
  }
  return ERROR_MORE_DATA;
}

bool NoHandle(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

}  // namespace

ULONGLONG GetFileClusters(HANDLE handle, ULONGLONG* firstLcn, ULONGLONG* runCount, DefragJob* job) {
  if (NoHandle(handle)) return kClustersUnknown;
  ULONGLONG clusters = 0;
  bool seenReal = false;
  ULONGLONG lastCount = 0;
  const DWORD error = WalkRuns(handle, job, &lastCount,
                               [&](ULONGLONG lcn, ULONGLONG nextVcn, ULONGLONG previous) {
                                 if (lcn != kVirtualLcn) {
                                   if (!seenReal && firstLcn != nullptr) *firstLcn = lcn;
                                   seenReal = true;
                                   if (nextVcn > previous) clusters += nextVcn - previous;
                                 }
                                 return true;
                               });
  if (runCount != nullptr) *runCount = lastCount;
  if (error == ERROR_MORE_DATA) return 0;
  if (error != 0 && error != ERROR_HANDLE_EOF) return kClustersUnknown;
  return clusters;
}

INT32 GetExtents(FileRecord* record, HANDLE handle, DefragJob* job) {
  if (record == nullptr || NoHandle(handle)) return 0;
  record->clusters = 0;
  record->extentCount = 0;
  record->firstLcn = 0;
  // The runs read overwrite the record's list node by node, as a record is
  // read again after every move and its run count seldom changes; only runs
  // beyond the old list take new nodes, and the nodes left over are freed.
  Extent** link = &record->extents;
  bool seenReal = false;
  const DWORD error =
      WalkRuns(handle, job, &record->extentCount,
               [&](ULONGLONG lcn, ULONGLONG nextVcn, ULONGLONG previous) {
                 if (lcn != kVirtualLcn) {
                   if (!seenReal) record->firstLcn = lcn;
                   seenReal = true;
                   if (nextVcn > previous) record->clusters += nextVcn - previous;
                 }
                 Extent* extent = *link;
                 if (extent == nullptr) {
                   extent = static_cast<Extent*>(JobHeapAlloc(sizeof(Extent)));
                   if (extent == nullptr) return false;
                   extent->next = nullptr;
                   *link = extent;
                 }
                 extent->lcn = lcn;
                 extent->nextVcn = nextVcn;
                 link = &extent->next;
                 return true;
               });
  FreeExtentChain(*link);
  *link = nullptr;
  if (error != 0 && error != ERROR_HANDLE_EOF) return 0;
  // Where the host knows a file only by its runs, its size is that of its
  // clusters from the first reading on.
  if (job != nullptr && job->policy.sizeFromClusters == 1) {
    record->size = record->clusters * job->bytesPerCluster;
  }
  return 1;
}
