// The MFT's own defragmentation, which only a run before Windows starts can
// make (the file system holds the MFT while Windows runs): the defragment
// pass ends with it when the job's policy asks for it. The MFT's first 16
// clusters never move (both boot sectors point at them); everything behind
// them is moved away and back, so that the MFT ends in one run from where
// it starts.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// The MFT's first clusters, which stay where they are.
inline constexpr ULONGLONG kMftFixedClusters = 16;

// Makes room behind the MFT's first cluster: the movable records of the tree
// that begin inside the MFT's span (behind its first cluster, up to and
// including its end, the first cluster plus the cluster count read fresh
// from the volume) move whole to the first free run behind that end, in
// ascending first-cluster order; deleted records and records without
// clusters are passed over. The first record that finds no room, does
// not open or does not move ends the clearing; so does a stop. Nothing
// happens when the MFT's runs cannot be read or the tree is empty.
void ClearMftArea(DefragJob* job);

// Makes the MFT contiguous: the tree's unmovable record volumePath\$MFT,
// when fragmented and longer than kMftFixedClusters, gets the room behind
// its start cleared (ClearMftArea), then its tail (all but the first
// clusters) moves in chunks to a free run behind the MFT (or else before
// it) and, when that succeeded, back to the first free run from the MFT's
// start on, which the clearing and the first move left right behind its
// first clusters. The record is unmovable again at the end. Reports nothing:
// without room, or when a move fails, the MFT stays as the last move left it,
// every cluster of it in use and its content unchanged.
void DefragmentMft(DefragJob* job);
