// The plain answer to the gap filling's question, the index's reference:
// walk the candidate list from its head and keep the largest record that is
// still a candidate, fits the room and lies above the gap, the first met
// among equal sizes.
#pragma once

#include "fill_gaps_pass.h"

namespace quarn_test {

inline FileRecord* LargestFittingByWalk(ULONGLONG gapStart, ULONGLONG room, const GapCandidate* list) {
  FileRecord* best = nullptr;
  for (const GapCandidate* node = list; node != nullptr; node = node->next) {
    FileRecord* record = node->record;
    if (record->gapCandidate == 0 || record->clusters > room || record->firstLcn <= gapStart) continue;
    if (best == nullptr || record->clusters > best->clusters) best = record;
  }
  return best;
}

}  // namespace quarn_test
