// The gap filling's candidates ordered for its one question: the largest
// still listed file of at most a given size whose first cluster lies above a
// given LCN, the one nearest the list's head among equal sizes. The
// candidates stand in size order (ascending; within a size, the later in the
// list first), and a tree of maxima over that order keeps, for every span,
// the highest first cluster of the files in it still listed, 0 once none is.
// The size bound is then a prefix of the order and "above the LCN" a walk
// down the tree to the last leaf of the prefix whose maximum is higher: a
// question and a removal cost log n each, however the gaps advance.
#pragma once

#include <windows.h>

#include "file_model.h"

struct GapCandidate;

// One candidate in size order, with its size and place as listed (only a
// record taken out is moved, so the size and the first cluster of those
// still in stay as they were).
struct IndexedCandidate {
  ULONGLONG clusters;
  SIZE_T listPlace;  // 0 for the list's head
  FileRecord* record;
};

struct GapCandidateIndex {
  IndexedCandidate* bySize = nullptr;
  SIZE_T count = 0;
  // The tree of maxima: node 1 the root, node n's children 2n and 2n + 1,
  // leaf i of the order at leaves + i (leaves: a power of two >= count).
  ULONGLONG* highestLcn = nullptr;
  SIZE_T leaves = 0;
};

// Orders the records of list (head first) whose gapCandidate is 1 into
// *index, on the job heap. false when a block cannot be allocated; *index
// then holds nothing.
bool BuildGapCandidateIndex(const GapCandidate* list, GapCandidateIndex* index);

// Frees the index's blocks; *index holds nothing afterwards.
void FreeGapCandidateIndex(GapCandidateIndex* index);

// Takes out of the index, and answers, the largest listed record of at most
// room clusters whose firstLcn lies above lcn, among equal sizes the one
// nearest the list's head; nullptr when none is listed.
FileRecord* TakeLargestFitting(GapCandidateIndex* index, ULONGLONG lcn, ULONGLONG room);
