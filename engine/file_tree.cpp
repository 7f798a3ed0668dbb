#include "file_tree.h"

#include "file_tree_state.h"
#include "file_tree_walk.h"
#include "job_heap.h"
#include "extent_list.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>

namespace {

// Insertions since the last rebalance, across every job of the process.
ULONGLONG g_insertsSinceRebalance = 0;
constexpr ULONGLONG kInsertsPerRebalance = 1000;

// Puts replacement where child hung under parent (or at the root).
void ReplaceChild(DefragJob* job, FileRecord* parent, FileRecord* child, FileRecord* replacement) {
  if (parent == nullptr) {
    job->fileTree = replacement;
  } else if (parent->left == child) {
    parent->left = replacement;
  } else {
    parent->right = replacement;
  }
  if (replacement != nullptr) replacement->parent = parent;
}

// Where recent insertions hung their records, so that runs of insertions in
// ascending (or equal) key order skip the walk from the root, even when two
// or three such runs interleave (resident files of key 0 between files in
// cluster order), and a moved file re-keyed right behind the one moved
// before it finds its place at once. Every kept hint names two records that
// are next to each other in the tree's order: lastInserted and nextAbove,
// its in-order successor (nullptr when lastInserted is the last record). A
// record whose key is at least lastInserted's and below nextAbove's belongs
// right between the two, and while lastInserted has no right child the walk
// from the root would end there too: an insertion into that gap would have
// filled that very slot. An insertion between two records forgets the hint
// that named them and keeps one for its own record and its successor; a
// removal forgets the hints that name the removed record (no other pair of
// neighbours changes); a destruction, a tree found empty or a rebuild
// forgets them all. Like the counter they are process-wide: one job runs at
// a time.
struct InsertHint {
  DefragJob* job;
  FileRecord* lastInserted;
  FileRecord* nextAbove;
};
constexpr size_t kInsertHints = 4;
InsertHint g_hints[kInsertHints] = {};
size_t g_nextHintSlot = 0;

void ForgetInsertHints() {
  for (InsertHint& hint : g_hints) hint = {nullptr, nullptr, nullptr};
}

// Forgets the hints that name record: its removal leaves them without a
// pair of neighbours.
void ForgetHintsNaming(const FileRecord* record) {
  for (InsertHint& hint : g_hints) {
    if (hint.lastInserted == record || hint.nextAbove == record) hint = {nullptr, nullptr, nullptr};
  }
}

// The slot for the hint of a record just hung in job's tree before
// nextAbove: the slot of the hint that named the gap it went into, which
// that gap no longer is, else the oldest slot.
size_t HintSlotFor(const DefragJob* job, const FileRecord* nextAbove) {
  for (size_t i = 0; i < kInsertHints; ++i) {
    if (g_hints[i].job == job && g_hints[i].nextAbove == nextAbove) return i;
  }
  const size_t slot = g_nextHintSlot;
  g_nextHintSlot = (g_nextHintSlot + 1) % kInsertHints;
  return slot;
}

// The hint slot whose gap takes a record of key in job's tree, or
// kInsertHints when none does.
size_t FindInsertHint(const DefragJob* job, ULONGLONG key) {
  for (size_t i = 0; i < kInsertHints; ++i) {
    const InsertHint& hint = g_hints[i];
    if (hint.job == job && hint.lastInserted->right == nullptr &&
        hint.lastInserted->firstLcn <= key &&
        (hint.nextAbove == nullptr || hint.nextAbove->firstLcn > key)) {
      return i;
    }
  }
  return kInsertHints;
}

// The node the walk from the root ends at for key (equal keys go right),
// and in *nextAbove the last node where the walk went left.
FileRecord* WalkToInsertionPoint(FileRecord* root, ULONGLONG key, FileRecord** nextAbove) {
  FileRecord* under = nullptr;
  *nextAbove = nullptr;
  for (FileRecord* node = root; node != nullptr;) {
    under = node;
    if (node->firstLcn > key) {
      *nextAbove = node;
      node = node->left;
    } else {
      node = node->right;
    }
  }
  return under;
}

// Levels of a tree of minimal height holding count records.
ULONGLONG MinimalLevels(ULONGLONG count) {
  ULONGLONG levels = 0;
  while (levels < 64 && (1ULL << levels) <= count) ++levels;
  return levels;
}

// Records a subtree of the given number of levels can hold.
ULONGLONG LevelCapacity(LONGLONG levels) {
  if (levels <= 0) return 0;
  if (levels >= 64) return ~0ULL;
  return (1ULL << levels) - 1;
}

// A filter over the records inserted since the last rebuild (g_known.inserted,
// below): a record whose bit is clear is not among them, so that neither a
// removal of an older record (what the movers mostly take out) nor the
// rebuild's threading of one searches the list. Bits are only set between
// rebuilds; a set bit may be another record's.
constexpr unsigned kInsertedFilterShift = 16;
ULONGLONG g_insertedFilter[(size_t{1} << kInsertedFilterShift) / 64];

// The filter bit of record: its address without the bits a 128-byte block
// shares, hashed.
size_t InsertedFilterBit(const FileRecord* record) {
  const ULONGLONG block = reinterpret_cast<uintptr_t>(record) >> 7;
  return static_cast<size_t>((block * 0x9E3779B97F4A7C15ULL) >> (64 - kInsertedFilterShift));
}

// False when record is surely not among the records inserted since the
// last rebuild.
bool MayBeInserted(const FileRecord* record) {
  const size_t bit = InsertedFilterBit(record);
  return (g_insertedFilter[bit / 64] & (1ULL << (bit % 64))) != 0;
}

// The records the tree took since its last rebuild, sorted by address for
// lookup while a range is threaded, and the in-order positions (within the
// range being rebuilt) at which the threading met them, ascending. The
// rebuild gives the empty slots of a range to its parts in proportion to
// the new records there: records arrive in runs of rising keys (and resident
// files all at the end of key 0), so the next ones land right after these.
FileRecord* g_newRecords[kInsertsPerRebalance];
size_t g_newRecordCount = 0;
ULONGLONG g_hotPositions[kInsertsPerRebalance];
size_t g_hotCount = 0;
// Hot positions of the runs a rebuild threads (the one it grows, another
// it joins on).
ULONGLONG g_runHot[kInsertsPerRebalance];
ULONGLONG g_otherHot[kInsertsPerRebalance];

// Whether record came into the tree since its last rebuild. The filter
// still holds the new records while they are rebuilt: it is emptied after.
bool IsNewRecord(FileRecord* record) {
  if (!MayBeInserted(record)) return false;
  return std::binary_search(g_newRecords, g_newRecords + g_newRecordCount, record,
                            std::less<FileRecord*>());
}

// The first of the hot positions [begin, end), which are ascending, that is
// at least position; end when none is.
const ULONGLONG* FirstHotFrom(const ULONGLONG* begin, const ULONGLONG* end, ULONGLONG position) {
  return std::lower_bound(begin, end, position);
}

// Records threaded in order into a list through their left links (the
// tail's left link is nullptr), with the positions of the new records among
// them in hot[0..hotCount), ascending.
struct ThreadedRun {
  FileRecord* head;
  FileRecord* tail;
  ULONGLONG count;
  ULONGLONG* hot;
  size_t hotCount;
};

// Threads the subtree under top (nullptr: an empty run) into run, whose
// hot array must have room for every new record. The walk climbs through
// parent and right links only, so rewriting the left link of a record
// already passed cannot mislead it, and it stays inside the subtree.
void ThreadSubtree(FileRecord* top, ThreadedRun* run) {
  run->head = run->tail = nullptr;
  run->count = 0;
  run->hotCount = 0;
  if (top == nullptr) return;
  FileRecord* last = LastFileRecord(top);
  FileRecord* node = FirstFileRecord(top);
  run->head = node;
  for (;;) {
    if (g_newRecordCount != 0 && run->hotCount < kInsertsPerRebalance && IsNewRecord(node)) {
      run->hot[run->hotCount++] = run->count;
    }
    ++run->count;
    if (node == last) break;
    FileRecord* next = NextFileRecord(node);
    node->left = next;
    node = next;
  }
  last->left = nullptr;
  run->tail = last;
}

// Joins low, middle (a record) and high, in that order, into low's place;
// the hot positions of low stay, the others move up.
void JoinRuns(ThreadedRun* low, FileRecord* middle, const ThreadedRun& high) {
  const ULONGLONG middlePosition = low->count;
  if (g_newRecordCount != 0 && low->hotCount < kInsertsPerRebalance && IsNewRecord(middle)) {
    low->hot[low->hotCount++] = middlePosition;
  }
  for (size_t i = 0; i < high.hotCount && low->hotCount < kInsertsPerRebalance; ++i) {
    low->hot[low->hotCount++] = high.hot[i] + middlePosition + 1;
  }
  if (low->tail != nullptr) {
    low->tail->left = middle;
  } else {
    low->head = middle;
  }
  middle->left = high.head;
  low->tail = high.tail != nullptr ? high.tail : middle;
  low->count += 1 + high.count;
}

// Links the count records at in-order positions first... of a list threaded
// through the left links into a tree of at most `levels` levels (count must
// fit) and answers its root (parent left nullptr); *list moves on past them.
// The gap right after a new record is where the next records are likely to
// go; the subtree gets the gaps after the new records whose positions are
// [hot, hotEnd) of g_hotPositions: those from first (or from the record
// above whose gap opens this subtree) to below first + count. Without
// such gaps each root is the middle record, which spreads the empty slots
// evenly; else the root is placed so that each side holds a share of the
// empty slots no smaller than its share of those gaps. Recursion depth is
// the number of levels.
FileRecord* BuildTree(FileRecord** list, const ULONGLONG* hot, const ULONGLONG* hotEnd, ULONGLONG first,
                      ULONGLONG count, LONGLONG levels) {
  if (count == 0) return nullptr;
  const ULONGLONG childCapacity = LevelCapacity(levels - 1);
  const ULONGLONG rest = count - 1;
  ULONGLONG leftCount = count / 2;
  const size_t hotCount = static_cast<size_t>(hotEnd - hot);
  if (hotCount != 0) {
    // The left side may hold from low to high records; its empty slots
    // shrink and its hot gaps grow as it takes more: take the most records
    // for which its share of the slack still covers its share of the gaps.
    ULONGLONG low = rest > childCapacity ? rest - childCapacity : 0;
    ULONGLONG high = rest < childCapacity ? rest : childCapacity;
    const unsigned __int128 slack = static_cast<unsigned __int128>(childCapacity) * 2 - rest;
    while (low < high) {
      ULONGLONG middle = low + (high - low + 1) / 2;
      unsigned __int128 slackLeft = childCapacity - middle;
      unsigned __int128 hotLeft = static_cast<size_t>(FirstHotFrom(hot, hotEnd, first + middle) - hot);
      if (slackLeft * hotCount >= hotLeft * slack) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    leftCount = low;
  }
  // The right side's gaps begin with the one after the root.
  const ULONGLONG* rightHot = FirstHotFrom(hot, hotEnd, first + leftCount);
  FileRecord* left = BuildTree(list, hot, rightHot, first, leftCount, levels - 1);
  FileRecord* root = *list;
  *list = root->left;
  root->parent = nullptr;
  root->left = left;
  if (left != nullptr) left->parent = root;
  root->right = BuildTree(list, rightHot, hotEnd, first + leftCount + 1, rest - leftCount, levels - 1);
  if (root->right != nullptr) root->right->parent = root;
  return root;
}

// Links the records of run, which held the subtree that hung under parent
// (nullptr: the root) on the side given, into a tree of at most `levels`
// levels in its place.
void RebuildFromRun(DefragJob* job, FileRecord* parent, bool wasLeft, ThreadedRun* run, LONGLONG levels) {
  std::copy(run->hot, run->hot + run->hotCount, g_hotPositions);
  g_hotCount = run->hotCount;
  FileRecord* head = run->head;
  const ULONGLONG* hotEnd = FirstHotFrom(g_hotPositions, g_hotPositions + g_hotCount, run->count);
  FileRecord* root = BuildTree(&head, g_hotPositions, hotEnd, 0, run->count, levels);
  if (root != nullptr) root->parent = parent;
  if (parent == nullptr) {
    job->fileTree = root;
  } else if (wasLeft) {
    parent->left = root;
  } else {
    parent->right = root;
  }
}


// Levels from the root down to record (the root is on level 1).
ULONGLONG DepthOf(const FileRecord* record) {
  ULONGLONG depth = 0;
  for (; record != nullptr; record = record->parent) ++depth;
  return depth;
}

// What the rebuild knows about the tree it is about to rebuild, so that a
// tree kept at minimal height since its last rebuild needs only the parts
// its new records made too deep rebuilt, not the whole tree: every record
// that is not among `inserted` lies at most depthBound levels down. The
// tree's shape is free between rebuilds, so any tree of minimal height
// with the same order fulfils the rebuild. Process-wide like the counter;
// removals keep it up to date, a destruction or an insertion into another
// job's tree makes it unknown (job = nullptr), and the rebuild then
// rebuilds the whole tree.
struct TreeKnowledge {
  DefragJob* job;
  ULONGLONG count;
  ULONGLONG depthBound;
  size_t insertedCount;
  FileRecord* inserted[kInsertsPerRebalance];
};
TreeKnowledge g_known = {};

// Empties g_known.inserted and its filter.
void ClearInsertedRecords() {
  g_known.insertedCount = 0;
  std::fill(std::begin(g_insertedFilter), std::end(g_insertedFilter), 0ULL);
}

// Adds record to g_known.inserted, which must have room.
void NoteInsertedRecord(FileRecord* record) {
  g_known.inserted[g_known.insertedCount++] = record;
  const size_t bit = InsertedFilterBit(record);
  g_insertedFilter[bit / 64] |= 1ULL << (bit % 64);
}

// Takes record out of g_known.inserted when it is there.
void DropInsertedRecord(const FileRecord* record) {
  if (!MayBeInserted(record)) return;
  for (size_t i = 0; i < g_known.insertedCount; ++i) {
    if (g_known.inserted[i] != record) continue;
    g_known.inserted[i] = g_known.inserted[--g_known.insertedCount];
    return;
  }
}

void ForgetTree() { g_known.job = nullptr; }

// Rebuilds the whole tree to minimal height, keeping the in-order sequence;
// answers the number of records.
ULONGLONG RebuildWholeTree(DefragJob* job) {
  ThreadedRun run = {nullptr, nullptr, 0, g_runHot, 0};
  ThreadSubtree(job->fileTree, &run);
  RebuildFromRun(job, nullptr, false, &run, static_cast<LONGLONG>(MinimalLevels(run.count)));
  return run.count;
}

// Brings every record the tree took since its last rebuild to at most
// `levels` levels down: for each one lying deeper, the lowest subtree above
// it that fits in the levels below its top is rebuilt to use them.
void RebuildTooDeepParts(DefragJob* job, ULONGLONG levels) {
  for (size_t i = 0; i < g_known.insertedCount; ++i) {
    FileRecord* top = g_known.inserted[i];
    ULONGLONG depth = DepthOf(top);
    if (depth <= levels) continue;
    // The subtree grows a level at a time, threaded as it grows, until it
    // fits in the levels below its top.
    ThreadedRun run = {nullptr, nullptr, 0, g_runHot, 0};
    ThreadSubtree(top, &run);
    LONGLONG room = static_cast<LONGLONG>(levels) - static_cast<LONGLONG>(depth) + 1;
    while (top->parent != nullptr && run.count > LevelCapacity(room)) {
      FileRecord* parent = top->parent;
      ThreadedRun other = {nullptr, nullptr, 0, g_otherHot, 0};
      if (parent->left == top) {
        ThreadSubtree(parent->right, &other);
        JoinRuns(&run, parent, other);
      } else {
        ThreadSubtree(parent->left, &other);
        JoinRuns(&other, parent, run);
        std::copy(other.hot, other.hot + other.hotCount, g_runHot);
        run = other;
        run.hot = g_runHot;
      }
      top = parent;
      ++room;
    }
    FileRecord* parent = top->parent;
    RebuildFromRun(job, parent, parent != nullptr && parent->left == top, &run, room);
  }
}

// The rebuild after every 1000th insertion: the tree ends at minimal height
// with its order kept. Where the tree's state is known, only the parts the
// new records made too deep are rebuilt; else the whole tree.
void RebalanceFileTree(DefragJob* job) {
  ULONGLONG count = 0;
  g_newRecordCount = 0;
  if (g_known.job == job) {
    std::copy(g_known.inserted, g_known.inserted + g_known.insertedCount, g_newRecords);
    g_newRecordCount = g_known.insertedCount;
    std::sort(g_newRecords, g_newRecords + g_newRecordCount, std::less<FileRecord*>());
    count = g_known.count;
    ULONGLONG levels = MinimalLevels(count);
    if (g_known.depthBound <= levels) {
      RebuildTooDeepParts(job, levels);
    } else {
      count = RebuildWholeTree(job);
    }
  } else {
    count = RebuildWholeTree(job);
  }
  g_known.job = job;
  g_known.count = count;
  g_known.depthBound = MinimalLevels(count);
  ClearInsertedRecords();
}

}  // namespace

FileRecord* FirstFileRecord(FileRecord* node) {
  if (node == nullptr) return nullptr;
  while (node->left != nullptr) node = node->left;
  return node;
}

FileRecord* LastFileRecord(FileRecord* node) {
  if (node == nullptr) return nullptr;
  while (node->right != nullptr) node = node->right;
  return node;
}

FileRecord* NextFileRecord(FileRecord* record) {
  if (record == nullptr) return nullptr;
  if (record->right != nullptr) return FirstFileRecord(record->right);
  FileRecord* parent = record->parent;
  while (parent != nullptr && parent->right == record) {
    record = parent;
    parent = parent->parent;
  }
  return parent;
}

FileRecord* PreviousFileRecord(FileRecord* record) {
  if (record == nullptr) return nullptr;
  if (record->left != nullptr) return LastFileRecord(record->left);
  FileRecord* parent = record->parent;
  while (parent != nullptr && parent->left == record) {
    record = parent;
    parent = parent->parent;
  }
  return parent;
}

void NoteFileTreeBuilt(DefragJob* job, ULONGLONG records, ULONGLONG inserted) {
  ForgetInsertHints();
  g_known.job = job;
  g_known.count = records;
  g_known.depthBound = MinimalLevels(records);
  ClearInsertedRecords();
  g_insertsSinceRebalance = (g_insertsSinceRebalance + inserted % kInsertsPerRebalance) % kInsertsPerRebalance;
}

void InsertFileRecord(FileRecord* record, DefragJob* job) {
  if (record == nullptr || job == nullptr) return;
  if (GatherIntoFileTreeBulk(record, job)) return;
  ForgetBuiltOrder();
  record->left = nullptr;
  record->right = nullptr;
  record->parent = nullptr;
  const ULONGLONG key = record->firstLcn;
  FileRecord* under = nullptr;
  FileRecord* nextAbove = nullptr;
  size_t slot = kInsertHints;
  if (job->fileTree == nullptr) {
    job->fileTree = record;
    ForgetInsertHints();
    g_known.job = job;
    g_known.count = 0;
    g_known.depthBound = 0;
    ClearInsertedRecords();
  } else if ((slot = FindInsertHint(job, key)) < kInsertHints) {
    under = g_hints[slot].lastInserted;
    nextAbove = g_hints[slot].nextAbove;
    under->right = record;
  } else {
    under = WalkToInsertionPoint(job->fileTree, key, &nextAbove);
    if (under->firstLcn > key) {
      under->left = record;
    } else {
      under->right = record;
    }
  }
  record->parent = under;
  if (slot == kInsertHints) slot = HintSlotFor(job, nextAbove);
  g_hints[slot] = {job, record, nextAbove};
  if (g_known.job == job && g_known.insertedCount < kInsertsPerRebalance) {
    ++g_known.count;
    NoteInsertedRecord(record);
  } else {
    ForgetTree();
  }

  if (++g_insertsSinceRebalance < kInsertsPerRebalance) return;
  g_insertsSinceRebalance = 0;
  ForgetInsertHints();
  RebalanceFileTree(job);
}

void RemoveFileRecord(FileRecord* record, DefragJob* job) {
  if (record == nullptr || job == nullptr || job->fileTree == nullptr) return;
  ForgetBuiltOrder();
  ForgetHintsNaming(record);
  if (g_known.job == job) {
    --g_known.count;
    DropInsertedRecord(record);
  }
  if (record->right == nullptr) {
    ReplaceChild(job, record->parent, record, record->left);
    return;
  }
  if (record->right->left == nullptr) {
    FileRecord* right = record->right;
    ReplaceChild(job, record->parent, record, right);
    right->left = record->left;
    if (right->left != nullptr) right->left->parent = right;
    return;
  }
  FileRecord* successor = FirstFileRecord(record->right);
  ReplaceChild(job, successor->parent, successor, successor->right);
  ReplaceChild(job, record->parent, record, successor);
  successor->left = record->left;
  if (successor->left != nullptr) successor->left->parent = successor;
  successor->right = record->right;
  if (successor->right != nullptr) successor->right->parent = successor;
}

// Post-order without recursion: a tree between rebalances can be a chain of
// a thousand records.
namespace {

// The texts a record owns: its name and its openPath (the folder path
// belongs to the job's FolderPaths).
void FreeRecordTexts(FileRecord* record) {
  JobHeapFree(record->name);
  JobHeapFree(record->openPath);
}

}  // namespace

void LeaveFileTreeToHeap(FileRecord* node) {
  ForgetBuiltOrder();
  if (node == nullptr) return;
  ForgetInsertHints();
  ForgetTree();
}

void DestroyFileTree(FileRecord* node) {
  ForgetBuiltOrder();
  if (node == nullptr) return;
  ForgetInsertHints();
  ForgetTree();
  FileRecord* top = node->parent;
  while (node != nullptr) {
    if (node->left != nullptr) {
      node = node->left;
      continue;
    }
    if (node->right != nullptr) {
      node = node->right;
      continue;
    }
    FileRecord* parent = node->parent;
    if (parent != top && parent != nullptr) {
      if (parent->left == node) {
        parent->left = nullptr;
      } else {
        parent->right = nullptr;
      }
    }
    FreeRecordTexts(node);
    FreeExtentList(node);
    JobHeapFree(node);
    node = parent == top ? nullptr : parent;
  }
}
