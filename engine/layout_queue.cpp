/*
 * Keeps a singly linked list of file records on the job heap, headed by a node without a record.
 * NewLayoutQueue makes the head. QueueLayoutFile finds a record by its first cluster and walks to
 * the tail on every append. LayoutQueueHasLcn searches from any node, and FreeLayoutQueue releases
 * every node.
 */
#include "layout_queue.h"

#include "analysis.h"
#include "job_heap.h"
#include "file_predicates.h"

LayoutQueue* NewLayoutQueue() {
  auto* head = static_cast<LayoutQueue*>(JobHeapAlloc(sizeof(LayoutQueue)));
  if (head == nullptr) return nullptr;
  head->record = nullptr;
  head->next = nullptr;
  return head;
}

void QueueLayoutFile(LayoutQueue* queue, ULONGLONG lcn, DefragJob* job) {
  if (queue == nullptr || job == nullptr) return;
  FileRecord* record = FindRecordByLcn(lcn, job);
  if (record == nullptr) return;
  // An unmovable record stays off the queue and is taken back out of the layout totals.
  if (IsMovable(record) == 0) {
    LowerFigure(&job->layoutClusters, record->clusters);
    LowerFigure(&job->layoutFiles, 1);
    return;
  }
  auto* node = static_cast<LayoutQueue*>(JobHeapAlloc(sizeof(LayoutQueue)));
  if (node == nullptr) return;
  node->record = record;
  node->next = nullptr;
  LayoutQueue* tail = queue;
  while (tail->next != nullptr) tail = tail->next;
  tail->next = node;
}

INT32 LayoutQueueHasLcn(ULONGLONG lcn, const LayoutQueue* node) {
  for (; node != nullptr; node = node->next) {
    if (node->record != nullptr && node->record->firstLcn == lcn) return 1;
  }
  return 0;
}

void FreeLayoutQueue(LayoutQueue* queue) {
  while (queue != nullptr) {
    LayoutQueue* next = queue->next;
    JobHeapFree(queue);
    queue = next;
  }
}
