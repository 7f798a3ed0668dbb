#include "file_tree_bulk.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "file_tree.h"
#include "file_tree_state.h"
#include "file_tree_walk.h"
#include "job_heap.h"

namespace {

// A gathered record with its key beside it, so that the sort reads one
// array and never the records themselves.
struct Gathered {
  ULONGLONG key;
  FileRecord* record;
};

// The open bulk: its job (nullptr when none is open), the records
// gathered, in the order of their insertion, in a job heap array, and
// whether they are every record of the tree (it was empty at the start and
// nothing was hung early).
struct Bulk {
  DefragJob* job;
  Gathered* records;
  SIZE_T count;
  SIZE_T capacity;
  bool holdsAll;
};
Bulk g_bulk = {};

constexpr SIZE_T kFirstCapacity = 4096;

// Links sorted[first, first + count) under parent as a tree of minimal
// height (the middle record at each root) and answers its root; nullptr
// for none. Recursion depth is the number of levels.
FileRecord* LinkBalanced(const Gathered* sorted, SIZE_T first, SIZE_T count, FileRecord* parent) {
  if (count == 0) return nullptr;
  const SIZE_T half = count / 2;
  FileRecord* root = sorted[first + half].record;
  root->parent = parent;
  root->left = LinkBalanced(sorted, first, half, root);
  root->right = LinkBalanced(sorted, first + half + 1, count - half - 1, root);
  return root;
}

// Records of the tree under root.
SIZE_T CountRecords(FileRecord* root) {
  SIZE_T count = 0;
  for (FileRecord* r = FirstFileRecord(root); r != nullptr; r = NextFileRecord(r)) ++count;
  return count;
}

// Hangs the gathered records one by one in their order of insertion: the
// way out when there is no memory to merge them with a tree that is not
// empty. The bulk must be closed already.
void InsertOneByOne(DefragJob* job, const Gathered* records, SIZE_T count) {
  for (SIZE_T i = 0; i < count; ++i) InsertFileRecord(records[i].record, job);
}

// Links the gathered records into the bulk's tree and empties the bulk
// (which stays open when keepOpen is set).
void Flush(bool keepOpen) {
  DefragJob* job = g_bulk.job;
  Gathered* gathered = g_bulk.records;
  const SIZE_T count = g_bulk.count;
  g_bulk.count = 0;
  g_bulk.holdsAll = false;
  if (!keepOpen) g_bulk = {};
  if (count == 0) {
    if (!keepOpen) JobHeapFree(gathered);
    return;
  }
  // Records already in the tree come before new ones of the same key, as
  // the walk from the root hangs an equal key to the right.
  const SIZE_T existing = CountRecords(job->fileTree);
  Gathered* all = gathered;
  if (existing != 0) {
    all = static_cast<Gathered*>(JobHeapAlloc((existing + count) * sizeof(Gathered)));
    if (all == nullptr) {
      DefragJob* open = g_bulk.job;
      g_bulk.job = nullptr;  // hang them now, not gather them again
      InsertOneByOne(job, gathered, count);
      g_bulk.job = open;
      if (!keepOpen) JobHeapFree(gathered);
      return;
    }
  }
  // With its insertion index beside each key, a sort in place gives the
  // stable sort's order in less memory than the stable sort's scratch; the
  // records wait in a list of their own meanwhile.
  FileRecord** blocks = static_cast<FileRecord**>(JobHeapAlloc(count * sizeof(FileRecord*)));
  if (blocks != nullptr) {
    for (SIZE_T i = 0; i < count; ++i) {
      blocks[i] = gathered[i].record;
      gathered[i].record = reinterpret_cast<FileRecord*>(i);
    }
    // Records without runs (key 0: resident files, small folders) come
    // first, in their order of insertion, which the swaps keep for them;
    // the others are put back in order by the sort.
    SIZE_T unplaced = 0;
    for (SIZE_T i = 0; i < count; ++i) {
      if (gathered[i].key == 0) std::swap(gathered[unplaced++], gathered[i]);
    }
    std::sort(gathered + unplaced, gathered + count, [](const Gathered& a, const Gathered& b) {
      if (a.key != b.key) return a.key < b.key;
      return reinterpret_cast<SIZE_T>(a.record) < reinterpret_cast<SIZE_T>(b.record);
    });
    for (SIZE_T k = 0; k < count; ++k) gathered[k].record = blocks[reinterpret_cast<SIZE_T>(gathered[k].record)];
    JobHeapFree(blocks);
  } else {
    // std::stable_sort keeps equal keys in their order of insertion, and
    // sorts in place, more slowly, when it gets no scratch memory.
    std::stable_sort(gathered, gathered + count,
                     [](const Gathered& a, const Gathered& b) { return a.key < b.key; });
  }
  if (existing != 0) {
    SIZE_T taken = 0, at = 0;
    for (FileRecord* r = FirstFileRecord(job->fileTree); r != nullptr; r = NextFileRecord(r)) {
      while (taken < count && gathered[taken].key < r->firstLcn) all[at++] = gathered[taken++];
      all[at++] = Gathered{r->firstLcn, r};
    }
    while (taken < count) all[at++] = gathered[taken++];
  }
  job->fileTree = LinkBalanced(all, 0, existing + count, nullptr);
  NoteFileTreeBuilt(job, existing + count, count);
  if (FileRecord** order = KeepBuiltOrder(job, existing + count)) {
    for (SIZE_T k = 0; k < existing + count; ++k) order[k] = all[k].record;
  }
  if (all != gathered) JobHeapFree(all);
  if (!keepOpen) JobHeapFree(gathered);
}

}  // namespace

bool GatherIntoFileTreeBulk(FileRecord* record, DefragJob* job) {
  if (g_bulk.job == nullptr || g_bulk.job != job) return false;
  if (g_bulk.count == g_bulk.capacity) {
    const SIZE_T capacity = g_bulk.capacity == 0 ? kFirstCapacity : g_bulk.capacity * 2;
    auto* grown = static_cast<Gathered*>(JobHeapAlloc(capacity * sizeof(Gathered)));
    if (grown == nullptr) {
      // No room to gather more: what was gathered goes into the tree now and
      // the array, emptied, takes the next ones.
      Flush(true);
      if (g_bulk.capacity == 0) return false;
    } else {
      if (g_bulk.count != 0) std::memcpy(grown, g_bulk.records, g_bulk.count * sizeof(Gathered));
      JobHeapFree(g_bulk.records);
      g_bulk.records = grown;
      g_bulk.capacity = capacity;
    }
  }
  g_bulk.records[g_bulk.count++] = Gathered{record->firstLcn, record};
  return true;
}

void BeginFileTreeBulk(DefragJob* job, SIZE_T expected) {
  if (job == nullptr || g_bulk.job == job) return;
  if (g_bulk.job != nullptr) Flush(false);
  g_bulk = Bulk{job, nullptr, 0, 0, job->fileTree == nullptr};
  // Room for what is expected at once saves the copies of a growing list;
  // without it the list grows as records come.
  if (expected > kFirstCapacity && expected <= (~SIZE_T{0}) / sizeof(Gathered)) {
    g_bulk.records = static_cast<Gathered*>(JobHeapAlloc(expected * sizeof(Gathered)));
    if (g_bulk.records != nullptr) g_bulk.capacity = expected;
  }
}

bool VisitGatheredRecords(DefragJob* job, void (*visit)(FileRecord* record, void* context), void* context) {
  if (job == nullptr || g_bulk.job != job) return false;
  for (SIZE_T i = 0; i < g_bulk.count; ++i) visit(g_bulk.records[i].record, context);
  return g_bulk.holdsAll;
}

SIZE_T GatheredRecordCount(DefragJob* job) {
  return job != nullptr && g_bulk.job == job ? g_bulk.count : 0;
}

void MergeGatheredByMftNumber(DefragJob* job, SIZE_T head) {
  if (job == nullptr || g_bulk.job != job || g_bulk.count <= head) return;
  const auto byNumber = [](const Gathered& a, const Gathered& b) {
    return a.record->mftNumber < b.record->mftNumber;
  };
  Gathered* first = g_bulk.records;
  std::stable_sort(first + head, first + g_bulk.count, byNumber);
  std::inplace_merge(first, first + head, first + g_bulk.count, byNumber);
}

void EndFileTreeBulk(DefragJob* job) {
  if (job == nullptr || g_bulk.job != job) return;
  Flush(false);
}
