#include "cross_links.h"

#include <algorithm>
#include <new>
#include <vector>

#include "analysis.h"
#include "file_tree.h"

namespace {

struct Piece {
  ULONGLONG lcn;  // first cluster
  ULONGLONG end;  // the cluster after the last
  FileRecord* record;
};

// Every real run of every record, in cluster order.
bool CollectPieces(DefragJob* job, std::vector<Piece>* pieces) {
  try {
    for (FileRecord* record = FirstFileRecord(job->fileTree); record != nullptr;
         record = NextFileRecord(record)) {
      ULONGLONG vcn = 0;
      for (const Extent* run = record->extents; run != nullptr; run = run->next) {
        const ULONGLONG length = run->nextVcn > vcn ? run->nextVcn - vcn : 0;
        if (run->nextVcn > vcn) vcn = run->nextVcn;
        if (run->lcn == kVirtualLcn || length == 0) continue;
        pieces->push_back(Piece{run->lcn, run->lcn + length, record});
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::sort(pieces->begin(), pieces->end(),
            [](const Piece& a, const Piece& b) { return a.lcn < b.lcn; });
  return true;
}

// Holds one record in place unless it already is.
ULONGLONG Hold(FileRecord* record, DefragJob* job) {
  if (record->unmovable == 1) return 0;
  HoldRecordInPlace(record, job);
  return 1;
}

}  // namespace

ULONGLONG HoldCrossLinkedRecords(DefragJob* job) {
  std::vector<Piece> pieces;
  if (!CollectPieces(job, &pieces) || pieces.empty()) return 0;
  ULONGLONG held = 0;
  // The piece that reaches furthest so far: a later piece that starts
  // before its end shares clusters with it.
  const Piece* reach = &pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.lcn < reach->end && piece.record != reach->record) {
      held += Hold(piece.record, job);
      held += Hold(reach->record, job);
    }
    if (piece.end > reach->end) reach = &piece;
  }
  return held;
}
