/*
 * Frees a record's run list, the Extent chain linked through next, node by node back to the job
 * heap.
 */
#include "extent_list.h"

#include "file_model.h"
#include "job_heap.h"

void FreeExtentChain(Extent* extent) {
  while (extent != nullptr) {
    // The link is read before the free, since a freed node's fields can no longer be read.
    Extent* next = extent->next;
    JobHeapFree(extent);
    extent = next;
  }
}

void FreeExtentList(FileRecord* record) {
  if (record == nullptr) return;
  FreeExtentChain(record->extents);
  record->extents = nullptr;
}
