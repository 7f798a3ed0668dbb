// FileTree: the binary search tree of FileRecord keyed by firstLcn (unsigned).
// A node's left subtree holds smaller keys, its right subtree greater or equal
// ones, so records with equal keys stay in insertion order. The tree is not
// balanced per insertion; after every 1000 insertions, counted across the
// whole process, it is rebuilt in place to minimal height (which of the
// shapes of minimal height is the rebuild's choice: it rebuilds only the
// parts that new records made too deep when it knows the tree).
#pragma once

#include <windows.h>

#include "defrag_job.h"

// The record with the lowest key under node; nullptr for nullptr.
FileRecord* FirstFileRecord(FileRecord* node);

// The record with the highest key under node; nullptr for nullptr.
FileRecord* LastFileRecord(FileRecord* node);

// In-order successor (next higher or equal key); nullptr after the last.
FileRecord* NextFileRecord(FileRecord* record);

// In-order predecessor; nullptr before the first.
FileRecord* PreviousFileRecord(FileRecord* record);

// Links record into job->fileTree (equal keys go right) and, on every
// 1000th insertion of the process, rebalances the whole tree.
void InsertFileRecord(FileRecord* record, DefragJob* job);

// Unlinks record from job->fileTree; the record stays allocated and its own
// links are left as they were.
void RemoveFileRecord(FileRecord* record, DefragJob* job);

// Frees the subtree under node: each record's texts (name, path, open path),
// its runs and the record itself (job heap).
void DestroyFileTree(FileRecord* node);

// Lets go of the subtree under node without freeing a block, for a tree whose
// job heap is destroyed right after (its blocks go with the heap at once, and
// freeing them one by one first is a tenth of a large analysis): the tree's
// own bookkeeping forgets it as DestroyFileTree does.
void LeaveFileTreeToHeap(FileRecord* node);
