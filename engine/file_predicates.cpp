#include "file_predicates.h"

#include "file_tree.h"
#include "record_path.h"

namespace {

// Walks the runs of a record in order and calls visit(lcn, length) for each
// real run; virtual runs only advance the VCN. A run list whose nextVcn goes
// backwards gives that run a length of 0.
template <typename Visit>
void ForEachRealRun(const FileRecord* record, Visit visit) {
  ULONGLONG previous = 0;
  for (const Extent* extent = record->extents; extent != nullptr; extent = extent->next) {
    const ULONGLONG length = extent->nextVcn > previous ? extent->nextVcn - previous : 0;
    if (extent->nextVcn > previous) previous = extent->nextVcn;
    if (extent->lcn != kVirtualLcn && length != 0) visit(extent->lcn, length);
  }
}

}  // namespace

INT32 IsMovable(const FileRecord* record) {
  if (record == nullptr) return 0;
  if (HasOpenPath(record) == 0 || record->clusters == 0 || record->firstLcn == 0 ||
      record->extents == nullptr || record->extentCount == 0) {
    return 0;
  }
  if (record->unmovable == 1 || record->excluded == 1 || record->deleted == 1) return 0;
  return 1;
}

// A deleted record keeps the first cluster it had, which another file may
// hold by now; so the search passes over deleted records. Records of one key
// lie next to each other in key order, though a rebuild may have put some of
// them on either side of the one the descent meets first.
FileRecord* FindRecordByLcn(ULONGLONG lcn, DefragJob* job) {
  if (job == nullptr) return nullptr;
  FileRecord* node = job->fileTree;
  while (node != nullptr && node->firstLcn != lcn) {
    node = node->firstLcn > lcn ? node->left : node->right;
  }
  if (node == nullptr || node->deleted != 1) return node;
  for (FileRecord* before = PreviousFileRecord(node); before != nullptr && before->firstLcn == lcn;
       before = PreviousFileRecord(before)) {
    node = before;
  }
  for (; node != nullptr && node->firstLcn == lcn; node = NextFileRecord(node)) {
    if (node->deleted != 1) return node;
  }
  return nullptr;
}

ULONGLONG ClustersBeforeLcn(const FileRecord* record, ULONGLONG lcn) {
  if (record == nullptr) return 0;
  ULONGLONG sum = 0;
  ForEachRealRun(record, [&](ULONGLONG runLcn, ULONGLONG length) {
    if (runLcn <= lcn) sum += length;
  });
  return sum;
}

ULONGLONG CountFragments(const FileRecord* record) {
  if (record == nullptr) return 0;
  ULONGLONG pieces = 0;
  ULONGLONG end = 0;
  ForEachRealRun(record, [&](ULONGLONG runLcn, ULONGLONG length) {
    if (pieces == 0 || runLcn != end) ++pieces;
    end = runLcn + length;
  });
  return pieces;
}

// Pieces are numbered by offsets into the record's real clusters; the range
// is fragmented when it starts in one piece and reaches into the next.
INT32 IsRangeFragmented(const FileRecord* record, ULONGLONG start, ULONGLONG count) {
  if (record == nullptr || count == 0) return 0;
  const ULONGLONG last = start + count - 1 < start ? ~0ULL : start + count - 1;
  bool seen = false;
  ULONGLONG pieceStart = 0;  // offset of the current piece's first cluster
  ULONGLONG offset = 0;      // offset behind the runs walked so far
  ULONGLONG end = 0;         // LCN behind the previous real run
  INT32 answer = -1;
  // Judges the piece [a, b): 0 or 1 ends the test, -1 goes on.
  auto judge = [&](ULONGLONG a, ULONGLONG b) -> INT32 {
    if (a > last) return 0;
    if (a > start) return 1;
    if (b - 1 < start) return -1;
    if (b - 1 < last) return 1;
    return -1;
  };
  ForEachRealRun(record, [&](ULONGLONG runLcn, ULONGLONG length) {
    if (answer != -1) return;
    if (seen && runLcn != end) {
      answer = judge(pieceStart, offset);
      pieceStart = offset;
    }
    seen = true;
    offset += length;
    end = runLcn + length;
  });
  if (answer != -1) return answer;
  if (!seen) return 0;
  answer = judge(pieceStart, offset);
  return answer == 1 ? 1 : 0;
}

void NoteFragmentation(FileRecord* record, DefragJob* job) {
  if (IsRangeFragmented(record, 0, record->clusters) != 1) return;
  record->fragmented = 1;
  if (record->isDirectory == 1) {
    job->fragmentedDirectoryCount += 1;
  } else {
    job->fragmentedFileCount += 1;
  }
  job->fragmentedBytes += record->size;
  job->fragmentedClusters += record->clusters;
}
