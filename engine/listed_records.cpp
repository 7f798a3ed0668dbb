/*
 * Grows a job heap array of set-aside records by doubling (256, 512, 1024 slots) and sorts it for
 * parsing. Growth copies into a fresh block before freeing the old one, so a failed allocation
 * leaves the set unchanged.
 */
#include "listed_records.h"

#include <algorithm>
#include <cstring>

#include "job_heap.h"

namespace {

constexpr SIZE_T kFirstCapacity = 256;

}  // namespace

bool SetAsideListedRecord(ListedRecords* set, ULONGLONG number, ULONGLONG listLcn) {
  if (set->count == set->capacity) {
    const SIZE_T capacity = set->capacity == 0 ? kFirstCapacity : set->capacity * 2;
    auto* grown = static_cast<ListedRecord*>(JobHeapAlloc(capacity * sizeof(ListedRecord)));
    if (grown == nullptr) return false;
    if (set->count != 0) std::memcpy(grown, set->records, set->count * sizeof(ListedRecord));
    JobHeapFree(set->records);
    set->records = grown;
    set->capacity = capacity;
  }
  set->records[set->count++] = ListedRecord{listLcn, number};
  return true;
}

void SortListedRecords(ListedRecords* set) {
  std::sort(set->records, set->records + set->count, [](const ListedRecord& a, const ListedRecord& b) {
    // Ties on list cluster, such as the zero shared by every resident list, fall back to record
    // number.
    return a.listLcn != b.listLcn ? a.listLcn < b.listLcn : a.number < b.number;
  });
}

void FreeListedRecords(ListedRecords* set) {
  JobHeapFree(set->records);
  *set = ListedRecords{};
}
