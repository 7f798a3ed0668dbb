// The layout queue: the files of the prefetch layout list that the system
// pass places, in list order.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// One node of the queue, on the job heap. The head node's record is null;
// the listed files follow it in the order of the list, and a record named
// twice in the list is queued twice.
struct LayoutQueue {
  FileRecord* record;
  LayoutQueue* next;
};

// A new, empty queue: its head node. nullptr when the job heap cannot give it.
LayoutQueue* NewLayoutQueue();

// Queues the record of the tree whose first cluster is lcn, at the tail,
// when it is movable. A record that is there but cannot be moved is taken
// out of the layout totals again (layoutClusters by its clusters,
// layoutFiles by one); when no record starts at lcn, or the node cannot be
// allocated, nothing is queued and the totals stay as they are.
void QueueLayoutFile(LayoutQueue* queue, ULONGLONG lcn, DefragJob* job);

// 1 when a record queued at or behind node (a node without a record is
// passed over) begins at lcn; 0 otherwise, and for a null node.
INT32 LayoutQueueHasLcn(ULONGLONG lcn, const LayoutQueue* node);

// Frees every node of the queue, the head included; nothing for nullptr.
// The records belong to the tree.
void FreeLayoutQueue(LayoutQueue* queue);
