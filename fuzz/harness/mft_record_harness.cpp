/*
 * Copies arbitrary bytes into a zero-padded MFT record, or feeds them to the run-list decoder,
 * then holds what the parser built to fixed rules and aborts on any rule broken. Each entry point
 * builds a GeometryScope, takes the shared job from FuzzJob and then builds a JobHeapBalance, in
 * that order, so the balance is destroyed first while the test geometry still stands. CheckRuns,
 * CheckModel and CheckReason test the output. The Describe functions can also render it as text
 * through AppendField, AppendName and AppendRuns. What the parse allocated is freed before
 * returning, so the balance sees the heap back at its starting count.
 */
#include "mft_record_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "defrag_job.h"
#include "file_model.h"
#include "file_tree.h"
#include "job_heap.h"
#include "mft_reader.h"
#include "ntfs_record.h"
#include "attribute_data.h"
#include "file_predicates.h"
#include "mft_paths.h"
#include "mft_record.h"
#include "ntfs_fixups.h"
#include "ntfs_geometry.h"
#include "run_list.h"
#include "stream_name.h"

namespace {

constexpr ULONGLONG kSectorBytes = 512;
constexpr ULONGLONG kClusterBytes = 4096;
// With 1024-byte records, the single MFT run of GeometryScope spans 65536 * 1024 / 4096 = 16384
// clusters; with 4096-byte records it spans 65536.
constexpr ULONGLONG kRecordCount = 1ULL << 16;
constexpr ULONGLONG kTableEntries = 1024;  // record numbers noted for paths
constexpr SIZE_T kRecordNumberField = 44;  // the record's own number (u32)

// The job every input runs in: fully initialised once, reset per input.
DefragJob* FuzzJob() {
  static DefragJob* job = [] {
    // The job has static storage, so its address stays the same across every input and it outlives
    // them all.
    static DefragJob record{};
    InitJob(&record, 1);
    return &record;
  }();
  // This runs on every call, the first included, so the first input also sees a job reset with 0,
  // just like later ones.
  InitJob(job, 0);
  // With INVALID_HANDLE_VALUE, any volume read the parser asks for fails.
  job->volume = INVALID_HANDLE_VALUE;
  // This matches the cluster size GeometryScope sets; both Describe functions build the geometry
  // before calling this.
  job->bytesPerCluster = kClusterBytes;
  return job;
}

// Puts a geometry in place whose MFT lies in one real run, so that reads of
// extension records go to the (invalid) volume handle and fail there, and
// takes the previous one back when the input is done.
class GeometryScope {
 public:
  // saved_ is copied from the active geometry before the body overwrites any of its fields.
  explicit GeometryScope(ULONGLONG recordSize) : saved_(*ActiveNtfsGeometry()) {
    // The run starts at cluster 4 and, as the only run, covers the whole table: for 1024-byte
    // records nextVcn is 65536 * 1024 / 4096 = 16384.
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
  // The active geometry points at run_ only while this object lives; writing saved_ back drops
  // that pointer.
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
  // The count is taken after FuzzJob's reset, so whatever the reset frees or keeps does not count
  // against the input.
  JobHeapBalance() : before_(JobHeapBytesInUse()) {}
  ~JobHeapBalance() {
    const SIZE_T after = JobHeapBytesInUse();
    // A rise and a drop in the count both abort.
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

// Stops the process on a rule the parser broke, naming the record.
[[noreturn]] void Broken(const char* rule, ULONGLONG record) {
  std::fprintf(stderr, "parser rule broken for record %llu: %s\n",
               static_cast<unsigned long long>(record), rule);
  std::abort();
}

// Holds one stream's runs to the rules: every run advances the VCN, the
// clusters are those of the real runs, the first cluster is the first real
// run's.
void CheckRuns(const Extent* runs, ULONGLONG clusters, ULONGLONG firstLcn, ULONGLONG record) {
  ULONGLONG vcn = 0;
  ULONGLONG real = 0;
  ULONGLONG first = 0;
  bool seenReal = false;
  // Example: runs (lcn 10, nextVcn 3), (virtual, nextVcn 5) and (lcn 20, nextVcn 6) give real = 3
  // + 1 = 4 and first = 10; the virtual run's 2 clusters are skipped.
  for (const Extent* run = runs; run != nullptr; run = run->next) {
    // A zero-length run breaks this rule too, and the first run must end above VCN 0.
    if (run->nextVcn <= vcn) Broken("every run advances the VCN", record);
    if (run->lcn != kVirtualLcn) {
      real += run->nextVcn - vcn;
      // first stays 0 when there is no real run, so a stream of only virtual runs must report 0
      // clusters and firstLcn 0.
      if (!seenReal) first = run->lcn;
      seenReal = true;
    }
    vcn = run->nextVcn;
  }
  if (real != clusters) Broken("the clusters are the sum of the real runs", record);
  if (first != firstLcn) Broken("the first cluster is that of the first real run", record);
}

// The records of the job's tree against the rules, and the job's totals
// against the sums over the records.
void CheckModel(const DefragJob* job, INT32 answer) {
  ULONGLONG records = 0, directories = 0, clusters = 0, directoryClusters = 0;
  ULONGLONG fragmented = 0, fragmentedClusters = 0, fragmentedBytes = 0;
  for (FileRecord* r = FirstFileRecord(job->fileTree); r != nullptr; r = NextFileRecord(r)) {
    CheckRuns(r->extents, r->clusters, r->firstLcn, r->mftNumber);
    // IsRangeFragmented is asked about the whole file, clusters 0 to r->clusters, and its answer
    // is compared with the flag the parser set.
    const bool inPieces = IsRangeFragmented(r, 0, r->clusters) == 1;
    if ((r->fragmented == 1) != inPieces) Broken("fragmented exactly when the runs are in pieces", r->mftNumber);
    ++records;
    clusters += r->clusters;
    if (r->isDirectory == 1) {
      ++directories;
      directoryClusters += r->clusters;
    }
    if (inPieces) {
      ++fragmented;
      fragmentedClusters += r->clusters;
      // These are file sizes in bytes, not clusters.
      fragmentedBytes += r->size;
    }
  }
  // The tree's root names the record in the messages below; with no tree, the messages name 0.
  const ULONGLONG record = job->fileTree != nullptr ? job->fileTree->mftNumber : 0;
  // A parse answering 0 must leave no record in the tree, so the totals checks below then require
  // every job total to be 0 as well.
  if (answer == 0 && records != 0) Broken("a refused record leaves nothing behind", record);
  // The records are counted only in total, so only the sum of the job's two counts and its
  // directory count can be checked.
  if (job->fileCount + job->directoryCount != records || job->directoryCount != directories) {
    Broken("the file and directory counts are those of the records", record);
  }
  if (job->fileClusters != clusters || job->directoryZoneClusters != directoryClusters) {
    Broken("the cluster totals are the sums over the records", record);
  }
  // Fragmented files and directories form one count here, because the loop does not tell them
  // apart.
  if (job->fragmentedFileCount + job->fragmentedDirectoryCount != fragmented ||
      job->fragmentedClusters != fragmentedClusters || job->fragmentedBytes != fragmentedBytes) {
    Broken("the fragmentation totals are the sums over the fragmented records", record);
  }
}

// What ParseMftRecord said against what it answered: a refused record names
// the reason, one kept names none or what the file lost, and with no volume
// to read extension records from, every fault lies in the record itself.
void CheckReason(INT32 answer, const MftRecordFaultSite& why, ULONGLONG record) {
  const MftRecordFault reason = why.reason;
  // A value at or past kCount is no member of the enumeration.
  if (reason >= MftRecordFault::kCount) Broken("the reason is one of the enumeration", record);
  if (answer == 0) {
    if (reason == MftRecordFault::kNone) Broken("a refused record names its reason", record);
    // The fault must name the number passed to ParseMftRecord, not that of an extension record.
    if (why.record != record) Broken("the fault lies in the record parsed", record);
    return;
  }
  // These five are the only faults a kept record may name.
  const bool lost = reason == MftRecordFault::kExtensionUnreadable ||
                    reason == MftRecordFault::kExtensionDamaged ||
                    reason == MftRecordFault::kExtensionOfAnotherFile ||
                    reason == MftRecordFault::kPieceOutOfOrder || reason == MftRecordFault::kOutOfMemory;
  if (reason != MftRecordFault::kNone && !lost) {
    Broken("a record kept names no fault, only what the file lost", record);
  }
}

// " label value", the value in decimal.
void AppendField(std::string* out, const char* label, unsigned long long value) {
  // 32 chars hold any 64-bit value in decimal, which is at most 20 digits.
  char text[32];
  std::snprintf(text, sizeof text, "%llu", value);
  *out += label;
  *out += text;
}

// A name as printable ASCII, other units as \uXXXX.
void AppendName(std::string* out, const WCHAR* name) {
  // A null name prints as -, which keeps it apart from an empty name, which prints as "".
  if (name == nullptr) {
    *out += "-";
    return;
  }
  *out += '"';
  for (; *name != 0; ++name) {
    if (*name >= 0x20 && *name < 0x7F && *name != '"' && *name != '\\') {
      *out += static_cast<char>(*name);
    } else {
      char unit[8];
      std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(*name));
      *out += unit;
    }
  }
  *out += '"';
}

// Runs as "lcn+length", a virtual run as "*+length".
void AppendRuns(std::string* out, const Extent* runs) {
  // Each length is the difference between successive nextVcn values: runs (lcn 10, nextVcn 3) and
  // (virtual, nextVcn 5) print " runs 10+3 *+2".
  ULONGLONG vcn = 0;
  *out += " runs";
  for (const Extent* run = runs; run != nullptr; run = run->next) {
    if (run->lcn == kVirtualLcn) {
      *out += " *";
    } else {
      AppendField(out, " ", run->lcn);
    }
    AppendField(out, "+", run->nextVcn - vcn);
    vcn = run->nextVcn;
  }
  *out += "\n";
}

// Writes an answer line, a totals line, and one line per record in FirstFileRecord/NextFileRecord
// order; AppendRuns adds the record's runs and ends its line.
void DescribeModel(const DefragJob* job, INT32 answer, std::string* model) {
  *model += "answer " + std::to_string(answer) + "\n";
  AppendField(model, "totals files ", job->fileCount);
  AppendField(model, " directories ", job->directoryCount);
  AppendField(model, " bytes ", job->fileBytes);
  AppendField(model, " clusters ", job->fileClusters);
  // Fragmented files and directories are printed as one number.
  AppendField(model, " fragmented ", job->fragmentedFileCount + job->fragmentedDirectoryCount);
  AppendField(model, " fragmented-clusters ", job->fragmentedClusters);
  *model += "\n";
  for (FileRecord* r = FirstFileRecord(job->fileTree); r != nullptr; r = NextFileRecord(r)) {
    *model += "record ";
    AppendName(model, r->name);
    AppendField(model, " number ", r->mftNumber);
    AppendField(model, " parent ", r->parentMftNumber);
    AppendField(model, " size ", r->size);
    AppendField(model, " clusters ", r->clusters);
    AppendField(model, " first ", r->firstLcn);
    AppendField(model, " directory ", static_cast<unsigned long long>(r->isDirectory));
    AppendField(model, " packed ", static_cast<unsigned long long>(r->compressedOrSparse));
    AppendField(model, " fragmented ", static_cast<unsigned long long>(r->fragmented));
    AppendRuns(model, r->extents);
  }
}

}  // namespace

int FuzzMftRecord(const std::uint8_t* data, std::size_t size) {
  return DescribeMftRecord(data, size, nullptr);
}

int DescribeMftRecord(const std::uint8_t* data, std::size_t size, std::string* model) {
  // Inputs of up to 1024 bytes become a 1024-byte record and longer ones a 4096-byte record: 1500
  // bytes get 2596 zeros of padding, and 5000 bytes are cut to 4096.
  const ULONGLONG recordSize = size <= 1024 ? 1024 : 4096;
  std::vector<BYTE> record(recordSize, 0);
  // Only min(size, recordSize) bytes are copied; the rest of the vector stays zero.
  std::memcpy(record.data(), data, size < recordSize ? size : recordSize);
  GeometryScope geometry(recordSize);
  DefragJob* job = FuzzJob();
  // Built last, so it is destroyed first, after the frees below and while the geometry is still in
  // place.
  const JobHeapBalance balance;

  MftRecordFault fixups = MftRecordFault::kNone;
  // ApplyFixups works in place on the copy. A refusal must name its reason, a success must name
  // none, and a refused record is answered with -1 without being parsed.
  if (ApplyFixups(record.data(), recordSize, &fixups) != 1) {
    if (fixups == MftRecordFault::kNone) Broken("a record the fixups refuse names its reason", 0);
    if (model != nullptr) *model = "answer -1\n";
    return -1;
  }
  if (fixups != MftRecordFault::kNone) Broken("a record the fixups accept names no reason", 0);
  DWORD number = 0;
  // memcpy reads the number without an aligned load. The parser gets it as the record's number,
  // and CheckReason expects a refusal to name it.
  std::memcpy(&number, record.data() + kRecordNumberField, sizeof(number));

  MftRecordTable* table = NewMftRecordTable(kTableEntries);
  // When no table can be made, 0 is answered with no check run and model left untouched.
  if (table == nullptr) return 0;

  MftRecordFaultSite why{};
  const INT32 parsed = ParseMftRecord(record.data(), recordSize, number, table, job, &why);
  CheckReason(parsed, why, number);
  CheckModel(job, parsed);
  if (model != nullptr) DescribeModel(job, parsed, model);
  // The table and the job's data are freed before returning, so the balance's destructor sees the
  // heap back at its starting count.
  FreeMftRecordTable(table);
  ReleaseJobData(job, 0);
  return parsed;
}

int FuzzRunList(const std::uint8_t* data, std::size_t size) { return DescribeRunList(data, size, nullptr); }

int DescribeRunList(const std::uint8_t* data, std::size_t size, std::string* model) {
  GeometryScope geometry(1024);
  DefragJob* job = FuzzJob();
  const JobHeapBalance balance;
  static const WCHAR kName[] = u"ads";
  RecordParseState state{};
  // The sixth argument is the VCN the runs start at, as the second call shows; here it is 0.
  const INT32 first = DecodeRunList(&state, kName, 0x80, data, size, 0, 0);
  INT32 second = 0;
  // The second decode runs only if the first answered 1 and made a stream. It decodes the same
  // bytes again, starting at the VCN where the first stream's last run ends.
  if (first == 1 && state.streams != nullptr) {
    const Extent* tail = state.streams->extents;
    while (tail != nullptr && tail->next != nullptr) tail = tail->next;
    // An empty extent list continues at VCN 0.
    const ULONGLONG next = tail == nullptr ? 0 : tail->nextVcn;
    second = DecodeRunList(&state, kName, 0x80, data, size, next, 0);
  }
  ULONGLONG runCount = 0;
  for (const StreamNode* node = state.streams; node != nullptr; node = node->next) {
    // firstLcn is worked out here from the first real run, 0 when there is none, so CheckRuns
    // tests the stream's clusters and runs against each other.
    ULONGLONG firstLcn = 0;
    for (const Extent* run = node->extents; run != nullptr; run = run->next) {
      if (run->lcn != kVirtualLcn) {
        firstLcn = run->lcn;
        break;
      }
    }
    CheckRuns(node->extents, node->clusters, firstLcn, 0);
    for (const Extent* run = node->extents; run != nullptr; run = run->next) ++runCount;
  }
  // state.runCount must equal the runs counted over all streams, from both decodes.
  if (runCount != state.runCount) Broken("the run count is that of the runs made", 0);
  MftRecordFault unread = MftRecordFault::kNone;
  // The same bytes are read as attribute data, with 4 * 4096 = 16384 as the fourth argument. A
  // null result must come with a reason, and a non-null one with none.
  BYTE* read = ReadAttributeData(data, size, 0, 4 * kClusterBytes, job, &unread);
  if ((read == nullptr) != (unread != MftRecordFault::kNone)) {
    Broken("an attribute read names a reason exactly when it fails", 0);
  }
  // Only one direction is checked: a damaged list must name a reason.
  if (state.damaged != 0 && state.fault.reason == MftRecordFault::kNone) {
    Broken("a damaged run list names its reason", 0);
  }
  if (model != nullptr) {
    AppendField(model, "answers ", static_cast<unsigned long long>(first));
    AppendField(model, " ", static_cast<unsigned long long>(second));
    AppendField(model, " damaged ", static_cast<unsigned long long>(state.damaged));
    *model += read != nullptr ? " read\n" : " unread\n";
    for (const StreamNode* node = state.streams; node != nullptr; node = node->next) {
      AppendField(model, "stream clusters ", node->clusters);
      AppendRuns(model, node->extents);
    }
  }
  JobHeapFree(read);
  // The runs are freed before the nodes, since they are reached through the nodes.
  FreeStreamRuns(state.streams);
  FreeStreamNodes(state.streams);
  ReleaseJobData(job, 0);
  // Only the first decode's answer is returned; the second shows up only in model.
  return first;
}
