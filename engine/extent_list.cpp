#include "extent_list.h"

#include "file_model.h"
#include "job_heap.h"

void FreeExtentList(FileRecord* record) {
  if (record == nullptr) return;
  Extent* extent = record->extents;
  while (extent != nullptr) {
    Extent* next = extent->next;
    JobHeapFree(extent);
    extent = next;
  }
  record->extents = nullptr;
}
