#include "gap_candidate_index.h"

#include <algorithm>

#include "fill_gaps_pass.h"
#include "job_heap.h"

namespace {

constexpr SIZE_T kNoLeaf = ~SIZE_T{0};

// The last leaf below end, in the subtree of node spanning [first, first +
// width), whose first cluster lies above lcn; kNoLeaf when there is none.
// A subtree wholly below end whose maximum is higher holds such a leaf for
// sure, so only the subtrees cut by end are ever left empty-handed.
SIZE_T LastLeafAbove(const GapCandidateIndex& index, SIZE_T node, SIZE_T first, SIZE_T width, SIZE_T end,
                     ULONGLONG lcn) {
  if (first >= end || index.highestLcn[node] <= lcn) return kNoLeaf;
  if (width == 1) return first;
  const SIZE_T half = width / 2;
  const SIZE_T right = LastLeafAbove(index, 2 * node + 1, first + half, half, end, lcn);
  if (right != kNoLeaf) return right;
  return LastLeafAbove(index, 2 * node, first, half, end, lcn);
}

// Puts leaf's value to 0 and the maxima over it right again.
void ClearLeaf(GapCandidateIndex* index, SIZE_T leaf) {
  SIZE_T node = index->leaves + leaf;
  index->highestLcn[node] = 0;
  for (node /= 2; node >= 1; node /= 2) {
    index->highestLcn[node] = std::max(index->highestLcn[2 * node], index->highestLcn[2 * node + 1]);
  }
}

}  // namespace

bool BuildGapCandidateIndex(const GapCandidate* list, GapCandidateIndex* index) {
  *index = GapCandidateIndex{};
  SIZE_T count = 0;
  for (const GapCandidate* node = list; node != nullptr; node = node->next) {
    count += node->record->gapCandidate == 1 ? 1 : 0;
  }
  SIZE_T leaves = 1;
  while (leaves < count) leaves *= 2;
  auto* bySize = static_cast<IndexedCandidate*>(JobHeapAlloc((count == 0 ? 1 : count) * sizeof(IndexedCandidate)));
  auto* highestLcn = static_cast<ULONGLONG*>(JobHeapAlloc(2 * leaves * sizeof(ULONGLONG)));
  if (bySize == nullptr || highestLcn == nullptr) {
    JobHeapFree(bySize);
    JobHeapFree(highestLcn);
    return false;
  }
  SIZE_T place = 0;
  SIZE_T filled = 0;
  for (const GapCandidate* node = list; node != nullptr; node = node->next, ++place) {
    if (node->record->gapCandidate == 1) bySize[filled++] = {node->record->clusters, place, node->record};
  }
  std::sort(bySize, bySize + count, [](const IndexedCandidate& a, const IndexedCandidate& b) {
    return a.clusters != b.clusters ? a.clusters < b.clusters : a.listPlace > b.listPlace;
  });
  for (SIZE_T i = 0; i < leaves; ++i) highestLcn[leaves + i] = i < count ? bySize[i].record->firstLcn : 0;
  for (SIZE_T node = leaves - 1; node >= 1; --node) {
    highestLcn[node] = std::max(highestLcn[2 * node], highestLcn[2 * node + 1]);
  }
  index->bySize = bySize;
  index->count = count;
  index->highestLcn = highestLcn;
  index->leaves = leaves;
  return true;
}

void FreeGapCandidateIndex(GapCandidateIndex* index) {
  JobHeapFree(index->bySize);
  JobHeapFree(index->highestLcn);
  *index = GapCandidateIndex{};
}

FileRecord* TakeLargestFitting(GapCandidateIndex* index, ULONGLONG lcn, ULONGLONG room) {
  if (index->count == 0) return nullptr;
  // The candidates of at most room clusters: the order's first `end`.
  const IndexedCandidate* fitting =
      std::upper_bound(index->bySize, index->bySize + index->count, room,
                       [](ULONGLONG size, const IndexedCandidate& c) { return size < c.clusters; });
  const SIZE_T end = static_cast<SIZE_T>(fitting - index->bySize);
  const SIZE_T leaf = LastLeafAbove(*index, 1, 0, index->leaves, end, lcn);
  if (leaf == kNoLeaf) return nullptr;
  ClearLeaf(index, leaf);
  return index->bySize[leaf].record;
}
