#include "run_list_check.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "engine_io.h"
#include "file_tree_walk.h"
#include "free_space.h"
#include "disk_busy.h"

namespace {

struct Piece {
  ULONGLONG lcn;  // first cluster
  ULONGLONG end;  // the cluster after the last
};

// Room up front for one run per record and a second for each fragmented
// one, so that the list of a large volume is not copied as it grows (the
// memory the estimate leaves unused is never touched). An estimate that
// cannot be had leaves the list to grow as it goes.
void ReserveForRecords(const DefragJob* job, std::vector<Piece>* pieces) {
  const ULONGLONG estimate = job->fileCount + job->directoryCount + job->fragmentedFileCount +
                             job->fragmentedDirectoryCount;
  if (estimate > pieces->max_size()) return;
  try {
    pieces->reserve(static_cast<size_t>(estimate));
  } catch (const std::bad_alloc&) {
  }
}

// Every real run of every record that still owns its clusters, in cluster
// order. A deleted record keeps its runs, but its clusters are free now.
// False when the list cannot be held in memory.
bool CollectPieces(DefragJob* job, std::vector<Piece>* pieces) {
  auto byCluster = [](const Piece& a, const Piece& b) { return a.lcn < b.lcn; };
  // The tree holds its records by first cluster, so that their first pieces
  // come in order: only the later pieces of fragmented records are sorted,
  // and merged in.
  std::vector<Piece> later;
  try {
    ReserveForRecords(job, pieces);
    for (FileRecordWalk walk(job); FileRecord* record = walk.Next();) {
      if (record->deleted == 1) continue;
      ULONGLONG vcn = 0;
      bool first = true;
      for (const Extent* run = record->extents; run != nullptr; run = run->next) {
        const ULONGLONG length = run->nextVcn > vcn ? run->nextVcn - vcn : 0;
        if (run->nextVcn > vcn) vcn = run->nextVcn;
        if (run->lcn == kVirtualLcn || length == 0) continue;
        // A run whose end would wrap lies past the volume's end anyway.
        const ULONGLONG end = run->lcn + length < run->lcn ? ~0ULL : run->lcn + length;
        (first ? pieces : &later)->push_back(Piece{run->lcn, end});
        first = false;
      }
    }
    // A record whose first run is empty gives a later one first: then the
    // order is not the tree's and the first pieces are sorted too.
    if (!std::is_sorted(pieces->begin(), pieces->end(), byCluster)) {
      std::sort(pieces->begin(), pieces->end(), byCluster);
    }
    std::sort(later.begin(), later.end(), byCluster);
    const std::ptrdiff_t firsts = static_cast<std::ptrdiff_t>(pieces->size());
    pieces->insert(pieces->end(), later.begin(), later.end());
    std::inplace_merge(pieces->begin(), pieces->begin() + firsts, pieces->end(), byCluster);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// 1 when two pieces of the sorted list share a cluster.
bool AnyShared(const std::vector<Piece>& pieces) {
  ULONGLONG reach = 0;  // the furthest end of the pieces so far
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && pieces[i].lcn < reach) return true;
    reach = std::max(reach, pieces[i].end);
  }
  return false;
}

// The volume bitmap, one FSCTL_GET_VOLUME_BITMAP page at a time.
class BitmapPages {
 public:
  explicit BitmapPages(DefragJob* job) : job_(job) {}

  // 1 when every cluster of [lcn, end) is marked in use, 0 when one is not,
  // -1 when a page cannot be read.
  INT32 AllInUse(ULONGLONG lcn, ULONGLONG end) {
    while (lcn < end) {
      if ((lcn < pageStart_ || lcn >= pageEnd_) && !Load(lcn)) return -1;
      const ULONGLONG limit = std::min(end, pageEnd_);
      const BYTE* bits = answer_ + kHeaderBytes;
      while (lcn < limit) {
        const ULONGLONG bit = lcn - pageStart_;
        // Whole bytes at once where the range covers them.
        if (bit % 8 == 0 && limit - lcn >= 8) {
          if (bits[bit / 8] != 0xFF) return 0;
          lcn += 8;
          continue;
        }
        if (((bits[bit / 8] >> (bit % 8)) & 1) == 0) return 0;
        ++lcn;
      }
    }
    return 1;
  }

 private:
  static constexpr DWORD kHeaderBytes = offsetof(VOLUME_BITMAP_BUFFER, Buffer);
  static constexpr DWORD kAnswerBytes = kHeaderBytes + kBitmapPageBytes;

  // Reads the page that begins at lcn (rounded down to a whole byte by the
  // file system). False when the query fails or the page does not hold lcn.
  bool Load(ULONGLONG lcn) {
    pageStart_ = pageEnd_ = 0;
    WaitWhileDiskBusy(job_);
    STARTING_LCN_INPUT_BUFFER request{};
    request.StartingLcn.QuadPart = static_cast<LONGLONG>(lcn);
    DWORD returned = 0;
    const BOOL ok = Io().control(job_->volume, FSCTL_GET_VOLUME_BITMAP, &request, sizeof request, answer_,
                                 sizeof answer_, &returned);
    if (!ok && GetLastError() != ERROR_MORE_DATA) return false;
    if (returned < kHeaderBytes || returned > kAnswerBytes) return false;
    VOLUME_BITMAP_BUFFER header;
    std::memcpy(&header, answer_, kHeaderBytes);
    const ULONGLONG start = static_cast<ULONGLONG>(header.StartingLcn.QuadPart);
    const ULONGLONG clusters = static_cast<ULONGLONG>(header.BitmapSize.QuadPart);
    const ULONGLONG held = ULONGLONG{returned - kHeaderBytes} * 8;
    if (start > lcn) return false;
    pageStart_ = start;
    pageEnd_ = start + std::min(clusters, held);
    return lcn < pageEnd_;
  }

  DefragJob* job_;
  ULONGLONG pageStart_ = 0;  // clusters the page holds: [pageStart_, pageEnd_)
  ULONGLONG pageEnd_ = 0;
  alignas(8) BYTE answer_[kAnswerBytes];
};

}  // namespace

INT32 CheckRunsAgainstBitmap(DefragJob* job, INT32 recordsAreStreams) {
  if (job == nullptr) return kRunsNotChecked;
  std::vector<Piece> pieces;
  if (!CollectPieces(job, &pieces)) return kRunsNotChecked;
  if (recordsAreStreams == 1 && AnyShared(pieces)) return kRunsShareClusters;
  BitmapPages bitmap(job);
  for (const Piece& piece : pieces) {
    if (piece.end > job->totalClusters) return kRunsOnFreeClusters;
    const INT32 inUse = bitmap.AllInUse(piece.lcn, piece.end);
    if (inUse == -1) return kRunsNotChecked;
    if (inUse == 0) return kRunsOnFreeClusters;
  }
  return kRunsAgreeWithBitmap;
}
