#include "mft_record_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "defrag_job.h"
#include "file_model.h"
#include "job_heap.h"
#include "mft_reader.h"
#include "ntfs_record.h"

namespace {

constexpr ULONGLONG kSectorBytes = 512;
constexpr ULONGLONG kClusterBytes = 4096;
constexpr ULONGLONG kRecordCount = 1ULL << 16;
constexpr ULONGLONG kTableEntries = 1024;  // record numbers noted for paths
constexpr SIZE_T kRecordNumberField = 44;  // the record's own number (u32)

// The job every input runs in: fully initialised once, reset per input.
DefragJob* FuzzJob() {
  static DefragJob* job = [] {
    static DefragJob record{};
    InitJob(&record, 1);
    return &record;
  }();
  InitJob(job, 0);
  job->volume = INVALID_HANDLE_VALUE;
  job->bytesPerCluster = kClusterBytes;
  return job;
}

// Puts a geometry in place whose MFT lies in one real run, so that reads of
// extension records go to the (invalid) volume handle and fail there, and
// takes the previous one back when the input is done.
class GeometryScope {
 public:
  explicit GeometryScope(ULONGLONG recordSize) : saved_(*ActiveNtfsGeometry()) {
    run_.lcn = 4;
    run_.nextVcn = kRecordCount * recordSize / kClusterBytes;
    run_.next = nullptr;
    NtfsGeometry* geometry = ActiveNtfsGeometry();
    geometry->bytesPerSector = kSectorBytes;
    geometry->bytesPerCluster = kClusterBytes;
    geometry->recordSize = recordSize;
    geometry->recordCount = kRecordCount;
    geometry->mftRuns = &run_;
  }
  ~GeometryScope() { *ActiveNtfsGeometry() = saved_; }
  GeometryScope(const GeometryScope&) = delete;
  GeometryScope& operator=(const GeometryScope&) = delete;

 private:
  NtfsGeometry saved_;
  Extent run_{};
};

// Every input must leave the job heap as it found it: the heap keeps its
// blocks reachable, so a block the parser forgets is no leak the sanitizer
// sees, and only this count shows it.
class JobHeapBalance {
 public:
  JobHeapBalance() : before_(JobHeapBytesInUse()) {}
  ~JobHeapBalance() {
    const SIZE_T after = JobHeapBytesInUse();
    if (after != before_) {
      std::fprintf(stderr, "job heap: %zu bytes before the input, %zu after\n",
                   static_cast<size_t>(before_), static_cast<size_t>(after));
      std::abort();
    }
  }
  JobHeapBalance(const JobHeapBalance&) = delete;
  JobHeapBalance& operator=(const JobHeapBalance&) = delete;

 private:
  SIZE_T before_;
};

}  // namespace

int FuzzMftRecord(const std::uint8_t* data, std::size_t size) {
  const ULONGLONG recordSize = size <= 1024 ? 1024 : 4096;
  std::vector<BYTE> record(recordSize, 0);
  std::memcpy(record.data(), data, size < recordSize ? size : recordSize);
  GeometryScope geometry(recordSize);
  DefragJob* job = FuzzJob();
  const JobHeapBalance balance;

  if (ApplyFixups(record.data(), recordSize) != 1) return -1;
  DWORD number = 0;
  std::memcpy(&number, record.data() + kRecordNumberField, sizeof(number));

  MftRecordTable* table = static_cast<MftRecordTable*>(JobHeapAlloc(sizeof(MftRecordTable)));
  MftTableEntry* entries =
      static_cast<MftTableEntry*>(JobHeapAlloc(kTableEntries * sizeof(MftTableEntry)));
  if (table == nullptr || entries == nullptr) {
    JobHeapFree(table);
    JobHeapFree(entries);
    return 0;
  }
  std::memset(static_cast<void*>(entries), 0, kTableEntries * sizeof(MftTableEntry));
  table->count = kTableEntries;
  table->entries = entries;

  const INT32 parsed = ParseMftRecord(record.data(), recordSize, number, table, job);
  FreeMftRecordTable(table);
  ReleaseJobData(job, 0);
  return parsed;
}

int FuzzRunList(const std::uint8_t* data, std::size_t size) {
  GeometryScope geometry(1024);
  DefragJob* job = FuzzJob();
  const JobHeapBalance balance;
  static const WCHAR kName[] = u"ads";
  RecordParseState state{};
  const INT32 first = DecodeRunList(&state, kName, 0x80, data, size, 0, 0);
  if (first == 1 && state.streams != nullptr) {
    const Extent* tail = state.streams->extents;
    while (tail != nullptr && tail->next != nullptr) tail = tail->next;
    const ULONGLONG next = tail == nullptr ? 0 : tail->nextVcn;
    DecodeRunList(&state, kName, 0x80, data, size, next, 0);
  }
  FreeStreamRuns(state.streams);
  FreeStreamNodes(state.streams);
  JobHeapFree(ReadAttributeData(data, size, 0, 4 * kClusterBytes, job));
  ReleaseJobData(job, 0);
  return first;
}
