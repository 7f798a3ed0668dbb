// The fill-gaps pass, stage 6 of a drive root: it closes the free gaps
// between used clusters by moving whole files from further up the volume
// down into them, the largest file that fits first. Files lying wholly
// inside a long solid stretch of used clusters (5 % of the volume or more)
// are left where they are.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// One movable record that may be moved into a gap, singly linked on the job
// heap in descending firstLcn order (the order of the tree when the list was
// made; the mover re-keys records, the list keeps its order).
struct GapCandidate {
  FileRecord* record;
  GapCandidate* next;
};

struct GapCandidateIndex;

// Runs stage 6 on job->volume: PrepareGapCandidates, then fills every free
// run from the volume start upwards with FillGap, the candidates found
// through their index. Ends early once the job is stopped, when no free run
// is found or when a list node or the index cannot be allocated; files that
// cannot be moved stay where they are. The caller ends the stage.
void FillGapsPass(DefragJob* job);

// What the pass does before it fills: counts the free runs outside the front
// zones (gapCount, the stage's progress total, becomes 1.25 times that
// count), remembers up to 20 long used stretches, and lists the movable
// records outside them into *list (gapCandidate becomes 0 for those inside).
// false when a list node cannot be allocated; the nodes made so far stay in
// *list for FreeGapCandidates.
bool PrepareGapCandidates(DefragJob* job, GapCandidate** list);

// Frees the list's nodes.
void FreeGapCandidates(GapCandidate* list);

// Fills the free run [gapStart, gapEnd) from gapStart on: the largest
// indexed record that fits the room left and whose firstLcn lies above
// gapStart (the one listed first among equal sizes) leaves the index and is
// moved whole to gapStart; its gapCandidate becomes 0, even when it cannot
// be opened or moved, and the room after it (its clusters as read after the
// move) is filled the same way, one level deeper. Nothing once depth reaches
// the job's policy.gapFileLimit (files placed or tried in the gap), when no
// room is left, when no record fits or once the job is stopped.
void FillGap(ULONGLONG gapStart, ULONGLONG gapEnd, GapCandidateIndex* candidates, DefragJob* job,
             INT32 depth);
