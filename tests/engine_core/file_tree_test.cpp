// The file tree: order with equal keys kept in insertion order, removal, the
// rebuild to minimal height after every 1000 insertions of the process, and
// the walks that follow a bulk build's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "file_tree.h"
#include "file_tree_bulk.h"
#include "file_tree_walk.h"

namespace {

struct Forest {
  DefragJob job;
  std::vector<FileRecord> records;
  explicit Forest(size_t count) : records(count) {
    std::memset(static_cast<void*>(&job), 0, sizeof(job));
  }
  // Inserts record i with the given key; its size remembers i.
  void Insert(size_t i, ULONGLONG key) {
    records[i].firstLcn = key;
    records[i].size = i;
    InsertFileRecord(&records[i], &job);
  }
};

size_t Height(const FileRecord* node) {
  if (node == nullptr) return 0;
  return 1 + std::max(Height(node->left), Height(node->right));
}

size_t MinimalHeight(size_t n) {
  size_t levels = 0;
  while ((size_t{1} << levels) < n + 1) ++levels;
  return levels;
}

// Parent links agree with child links everywhere under node.
bool LinksConsistent(const FileRecord* node, const FileRecord* parent) {
  if (node == nullptr) return true;
  return node->parent == parent && LinksConsistent(node->left, node) &&
         LinksConsistent(node->right, node);
}

// The records in order, walked forwards; checked against the backward walk.
std::vector<const FileRecord*> InOrder(DefragJob& job) {
  std::vector<const FileRecord*> forward;
  for (FileRecord* r = FirstFileRecord(job.fileTree); r != nullptr; r = NextFileRecord(r)) {
    forward.push_back(r);
  }
  std::vector<const FileRecord*> backward;
  for (FileRecord* r = LastFileRecord(job.fileTree); r != nullptr; r = PreviousFileRecord(r)) {
    backward.push_back(r);
  }
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  return forward;
}

// Brings the process-wide insert counter to a known phase: inserts ascending
// keys into a scratch tree until a rebuild shows (the chain collapses), so
// that the next rebuild comes after exactly 1000 further insertions. A rebuild
// of one or two records cannot be seen, hence up to 1002 insertions.
void SyncInsertCounter() {
  Forest scratch(1100);
  for (size_t i = 0; i < scratch.records.size(); ++i) {
    scratch.Insert(i, i + 1);
    if (Height(scratch.job.fileTree) < i + 1) return;
  }
  FAIL() << "no rebuild seen in 1100 insertions";
}

// Inserts count records into a scratch tree, moving the counter on.
void Advance(size_t count) {
  Forest scratch(count);
  for (size_t i = 0; i < count; ++i) scratch.Insert(i, i);
}

TEST(FileTree, RebuildsExactlyOnEveryThousandthInsertion) {
  SyncInsertCounter();
  Forest forest(1000);
  for (size_t i = 0; i < 999; ++i) forest.Insert(i, i + 1);
  EXPECT_EQ(Height(forest.job.fileTree), 999u) << "rebuilt before the 1000th insertion";
  forest.Insert(999, 1000);
  EXPECT_EQ(Height(forest.job.fileTree), 10u);
  EXPECT_TRUE(LinksConsistent(forest.job.fileTree, nullptr));
  auto order = InOrder(forest.job);
  ASSERT_EQ(order.size(), 1000u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->firstLcn, i + 1);
}

TEST(FileTree, CounterRunsAcrossTheTreesOfSeveralPaths) {
  SyncInsertCounter();
  Forest first(600);
  for (size_t i = 0; i < 600; ++i) first.Insert(i, i);
  EXPECT_EQ(Height(first.job.fileTree), 600u);
  Forest second(400);
  for (size_t i = 0; i < 399; ++i) second.Insert(i, i);
  EXPECT_EQ(Height(second.job.fileTree), 399u);
  second.Insert(399, 399);
  EXPECT_EQ(Height(second.job.fileTree), MinimalHeight(400));
}

// The rebuild gives minimal height for trees of every shape and size, keeps
// the order and keeps records of equal keys in insertion order.
TEST(FileTree, RebuildKeepsOrderAndEqualKeysAtMinimalHeight) {
  std::mt19937_64 random(7);
  for (size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 100u, 511u, 512u, 513u,
                   1000u}) {
    SCOPED_TRACE(n);
    SyncInsertCounter();
    Advance(1000 - n);
    Forest forest(n);
    for (size_t i = 0; i < n; ++i) forest.Insert(i, random() % 5);
    EXPECT_EQ(Height(forest.job.fileTree), MinimalHeight(n));
    EXPECT_TRUE(LinksConsistent(forest.job.fileTree, nullptr));
    auto order = InOrder(forest.job);
    ASSERT_EQ(order.size(), n);
    for (size_t i = 1; i < n; ++i) {
      ASSERT_LE(order[i - 1]->firstLcn, order[i]->firstLcn);
      if (order[i - 1]->firstLcn == order[i]->firstLcn) {
        EXPECT_LT(order[i - 1]->size, order[i]->size) << "equal keys out of insertion order";
      }
    }
  }
}

// Where a plain walk from the root hangs record (equal keys go right).
void ReferenceInsert(FileRecord* record, FileRecord** root) {
  record->left = record->right = record->parent = nullptr;
  FileRecord* under = nullptr;
  for (FileRecord* node = *root; node != nullptr;) {
    under = node;
    node = node->firstLcn > record->firstLcn ? node->left : node->right;
  }
  record->parent = under;
  if (under == nullptr) {
    *root = record;
  } else if (under->firstLcn > record->firstLcn) {
    under->left = record;
  } else {
    under->right = record;
  }
}

// Index of every record's parent (-1 for the root) and children, so two
// trees over two arrays of records can be compared link by link.
std::vector<long> Shape(const std::vector<FileRecord>& records) {
  auto index = [&](const FileRecord* r) { return r == nullptr ? -1L : static_cast<long>(r - records.data()); };
  std::vector<long> shape;
  for (const FileRecord& r : records) {
    shape.push_back(index(r.parent));
    shape.push_back(index(r.left));
    shape.push_back(index(r.right));
  }
  return shape;
}

// Between rebuilds every record hangs exactly where the walk from the root
// would hang it, whatever shortcut the insertion takes: interleaved rising
// runs, runs of key 0, equal keys, falling keys, jumps, and removals.
TEST(FileTree, InsertionHangsEachRecordWhereTheWalkFromTheRootWould) {
  const size_t n = 900;  // with the removals, fewer than 1000 insertions
  std::vector<ULONGLONG> keys;
  for (size_t i = 0; i < n; ++i) {
    switch (i % 300 / 100) {
      case 0:  // two rising runs interleaved with resident files (key 0)
        keys.push_back(i % 3 == 0 ? 0 : i % 3 == 1 ? 1000 + 4 * i : 1002 + 4 * i);
        break;
      case 1:  // equal keys and falling keys
        keys.push_back(i % 2 == 0 ? 5000 : 9000 - i);
        break;
      default:  // scattered
        keys.push_back((i * 7919) % 6000);
        break;
    }
  }
  SyncInsertCounter();
  Forest forest(n);
  std::vector<FileRecord> reference(n);
  FileRecord* referenceRoot = nullptr;
  for (size_t i = 0; i < n; ++i) {
    reference[i].firstLcn = keys[i];
    ReferenceInsert(&reference[i], &referenceRoot);
    forest.Insert(i, keys[i]);
    if (i % 97 == 96) {  // a removal (as a moved file) and the same record again
      size_t victim = i / 2;
      RemoveFileRecord(&forest.records[victim], &forest.job);
      InsertFileRecord(&forest.records[victim], &forest.job);
      // The reference tree goes through the same removal and insertion.
      DefragJob scratch;
      std::memset(static_cast<void*>(&scratch), 0, sizeof(scratch));
      scratch.fileTree = referenceRoot;
      RemoveFileRecord(&reference[victim], &scratch);
      referenceRoot = scratch.fileTree;
      ReferenceInsert(&reference[victim], &referenceRoot);
    }
  }
  EXPECT_EQ(forest.job.fileTree - forest.records.data(), referenceRoot - reference.data());
  EXPECT_EQ(Shape(forest.records), Shape(reference));
}

// Records taken out of the tree between two rebuilds stay out of it
// through the rebuild, though their own links still lead into the tree:
// deep ones out of a chain of rising keys, the chain's last, and one
// removed, put back and removed again.
TEST(FileTree, RecordsRemovedBeforeTheRebuildStayOut) {
  SyncInsertCounter();
  Forest forest(1000);
  for (size_t i = 0; i < 900; ++i) forest.Insert(i, i + 1);
  for (size_t gone : {100u, 500u, 501u, 899u}) RemoveFileRecord(&forest.records[gone], &forest.job);
  InsertFileRecord(&forest.records[100], &forest.job);
  RemoveFileRecord(&forest.records[100], &forest.job);
  for (size_t i = 900; i < 999; ++i) forest.Insert(i, i + 1);  // the 1000th insertion rebuilds
  ASSERT_EQ(Height(forest.job.fileTree), MinimalHeight(995));
  EXPECT_TRUE(LinksConsistent(forest.job.fileTree, nullptr));
  auto order = InOrder(forest.job);
  ASSERT_EQ(order.size(), 995u);
  for (size_t i = 1; i < order.size(); ++i) ASSERT_LT(order[i - 1]->firstLcn, order[i]->firstLcn);
  for (const FileRecord* r : order) {
    EXPECT_TRUE(r->size != 100 && r->size != 500 && r->size != 501 && r->size != 899) << r->size;
  }
}

// Re-keying as the movers do it (out of the tree, a new first cluster, in
// again) hangs every record where the walk from the root would, step by
// step, while the insertions keep their shortcuts across the removals: the
// gap filling's files from the top placed one behind the other, mixed with
// re-keys of the records the shortcut names (the one placed last, the one
// right after it, the one right before it) and of records elsewhere, equal
// keys included.
TEST(FileTree, ReKeyedRecordsHangWhereTheWalkWould) {
  const size_t n = 400;
  const size_t steps = 520;  // with the n insertions, fewer than 1000
  std::mt19937_64 random(11);
  std::vector<size_t> arrival(n);
  for (size_t i = 0; i < n; ++i) arrival[i] = i;
  std::shuffle(arrival.begin(), arrival.end(), random);
  SyncInsertCounter();
  Forest forest(n);
  std::vector<FileRecord> reference(n);
  DefragJob referenceJob;
  std::memset(static_cast<void*>(&referenceJob), 0, sizeof(referenceJob));
  auto reKey = [&](size_t i, ULONGLONG key) {
    RemoveFileRecord(&forest.records[i], &forest.job);
    forest.records[i].firstLcn = key;
    InsertFileRecord(&forest.records[i], &forest.job);
    RemoveFileRecord(&reference[i], &referenceJob);
    reference[i].firstLcn = key;
    ReferenceInsert(&reference[i], &referenceJob.fileTree);
  };
  for (size_t i : arrival) {
    forest.Insert(i, 10 * (i + 1));
    reference[i].firstLcn = 10 * (i + 1);
    ReferenceInsert(&reference[i], &referenceJob.fileTree);
  }
  auto index = [&](const FileRecord* r) { return r == nullptr ? n : static_cast<size_t>(r - forest.records.data()); };
  ULONGLONG fillFrom = 5;
  size_t lastPlaced = n;
  for (size_t step = 0; step < steps; ++step) {
    SCOPED_TRACE(step);
    const FileRecord* placed = lastPlaced < n ? &forest.records[lastPlaced] : nullptr;
    const size_t after = placed != nullptr ? index(NextFileRecord(&forest.records[lastPlaced])) : n;
    const size_t before = placed != nullptr ? index(PreviousFileRecord(&forest.records[lastPlaced])) : n;
    if (step % 7 == 6 && placed != nullptr) {
      reKey(lastPlaced, fillFrom);  // the last one placed, again, behind itself
    } else if (step % 11 == 10 && after < n) {
      reKey(after, 10 * n + 10 + random() % 50);  // the one right after it goes up
    } else if (step % 13 == 12 && before < n) {
      reKey(before, forest.records[random() % n].firstLcn);  // right before it, to an equal key
    } else if (step % 5 == 4) {
      reKey(random() % n, random() % (10 * n));  // a record elsewhere
    } else {
      // The gap filling: the highest record goes right behind the last one
      // placed, which may pass the records still standing there.
      const size_t top = index(LastFileRecord(forest.job.fileTree));
      reKey(top, fillFrom);
      lastPlaced = top;
    }
    fillFrom += 1 + random() % 4;
    ASSERT_EQ(forest.job.fileTree - forest.records.data(), referenceJob.fileTree - reference.data());
    ASSERT_EQ(Shape(forest.records), Shape(reference));
  }
}

// The rebuild after every 1000th insertion keeps a large tree at minimal
// height with its order and the insertion order of equal keys, while
// records arrive as a volume's scan brings them (rising runs, key 0, jumps),
// some are moved (removed and inserted under a new key), and another tree
// takes insertions in between.
TEST(FileTree, LargeTreeStaysAtMinimalHeightAfterEveryRebuild) {
  const size_t n = 24000;
  std::mt19937_64 random(3);
  SyncInsertCounter();
  Forest forest(n);
  Forest other(600);
  size_t otherInserted = 0;
  size_t inTree = 0;
  ULONGLONG front[2] = {10000, 10001};
  auto checkTree = [&](size_t expected) {
    ASSERT_TRUE(LinksConsistent(forest.job.fileTree, nullptr));
    ASSERT_EQ(Height(forest.job.fileTree), MinimalHeight(expected));
    auto order = InOrder(forest.job);
    ASSERT_EQ(order.size(), expected);
    for (size_t i = 1; i < order.size(); ++i) {
      ASSERT_LE(order[i - 1]->firstLcn, order[i]->firstLcn);
      if (order[i - 1]->firstLcn == order[i]->firstLcn) {
        ASSERT_LT(order[i - 1]->size, order[i]->size) << "equal keys out of insertion order";
      }
    }
  };
  size_t sinceRebuild = 0;
  ULONGLONG sequence = 0;  // kept in size: the order of insertion
  for (size_t i = 0; i < n; ++i) {
    ULONGLONG key;
    switch (random() % 8) {
      case 0:
      case 1:
        key = 0;
        break;
      case 7:
        key = random() % 1000000;
        break;
      default:
        key = front[i % 2] += 2 + random() % 40;
        break;
    }
    forest.records[i].firstLcn = key;
    forest.records[i].size = sequence++;
    InsertFileRecord(&forest.records[i], &forest.job);
    ++inTree;
    if (++sinceRebuild == 1000) {
      sinceRebuild = 0;
      SCOPED_TRACE(i);
      checkTree(inTree);
      if (HasFatalFailure()) return;
    }
    if (i % 1500 == 700 && otherInserted < other.records.size()) {
      // Another tree takes a few insertions, then this tree goes on.
      for (size_t k = 0; k < 50; ++k, ++otherInserted) other.Insert(otherInserted, k);
      sinceRebuild += 50;
    }
    if (i % 113 == 112) {
      // A moved file: out of the tree, in again under a new first cluster,
      // as the last of its key.
      size_t moved = random() % i;
      RemoveFileRecord(&forest.records[moved], &forest.job);
      forest.records[moved].firstLcn = random() % 2 ? 0 : random() % 1000000;
      forest.records[moved].size = sequence++;
      InsertFileRecord(&forest.records[moved], &forest.job);
      if (++sinceRebuild == 1000) {
        sinceRebuild = 0;
        checkTree(inTree);
        if (HasFatalFailure()) return;
      }
    }
    if (sinceRebuild > 1000) sinceRebuild -= 1000;
  }
}

// Records gathered in a bulk join the tree in the order insertions one by
// one would give them (equal keys in insertion order, after the records the
// tree already held), at minimal height; the tree shows none of them while
// the bulk is open, and a visit of the bulk sees them all.
TEST(FileTreeBulk, OrdersLikeInsertionsOneByOneAtMinimalHeight) {
  struct Case {
    size_t before;  // records inserted one by one before the bulk
    size_t bulk;    // records gathered
  };
  std::mt19937_64 random(5);
  for (bool hinted : {false, true})
  for (Case c : {Case{0, 1}, Case{0, 2}, Case{0, 1000}, Case{0, 5000}, Case{1, 3}, Case{300, 700},
                 Case{40, 9000}}) {
    SCOPED_TRACE(testing::Message() << c.before << " then " << c.bulk << (hinted ? ", room hinted" : ""));
    const size_t n = c.before + c.bulk;
    std::vector<ULONGLONG> keys(n);
    for (ULONGLONG& key : keys) key = random() % 4 == 0 ? 0 : random() % (n / 3 + 2);
    Forest forest(n);
    for (size_t i = 0; i < c.before; ++i) forest.Insert(i, keys[i]);
    FileRecord* const shown = forest.job.fileTree;
    // Room for half of them at first: the list grows past what was expected.
    BeginFileTreeBulk(&forest.job, hinted ? c.bulk / 2 : 0);
    for (size_t i = c.before; i < n; ++i) forest.Insert(i, keys[i]);
    EXPECT_EQ(forest.job.fileTree, shown) << "the tree changed while the bulk was open";
    // The visit sees the gathered records in their order of insertion, and
    // says whether they are the whole tree.
    std::vector<long> visited;
    const bool whole = VisitGatheredRecords(
        &forest.job,
        [](FileRecord* record, void* seen) {
          static_cast<std::vector<long>*>(seen)->push_back(static_cast<long>(record->size));
        },
        &visited);
    std::vector<long> gatheredOrder(c.bulk);
    for (size_t i = 0; i < c.bulk; ++i) gatheredOrder[i] = static_cast<long>(c.before + i);
    EXPECT_EQ(visited, gatheredOrder);
    EXPECT_EQ(whole, c.before == 0);
    EndFileTreeBulk(&forest.job);
    EXPECT_FALSE(VisitGatheredRecords(&forest.job, [](FileRecord*, void*) {}, nullptr)) << "no bulk is open";

    std::vector<FileRecord> reference(n);
    FileRecord* referenceRoot = nullptr;
    for (size_t i = 0; i < n; ++i) {
      reference[i].firstLcn = keys[i];
      ReferenceInsert(&reference[i], &referenceRoot);
    }
    std::vector<long> expected;
    for (FileRecord* r = FirstFileRecord(referenceRoot); r != nullptr; r = NextFileRecord(r)) {
      expected.push_back(r - reference.data());
    }
    // A record is told by its content (size remembers i) and by its block:
    // the build links the records where they are, it moves none of them.
    std::vector<long> built;
    std::vector<long> blocks;
    for (const FileRecord* r : InOrder(forest.job)) {
      built.push_back(static_cast<long>(r->size));
      blocks.push_back(r - forest.records.data());
    }
    EXPECT_EQ(built, expected);
    EXPECT_EQ(blocks, expected) << "records moved among their blocks";
    EXPECT_TRUE(LinksConsistent(forest.job.fileTree, nullptr));
    EXPECT_EQ(Height(forest.job.fileTree), MinimalHeight(n));
  }
}

// The gathered records count as insertions: the rebuild comes where it
// would have come had they been inserted one by one, and insertions after
// the bulk hang by the walk from the root until then.
TEST(FileTreeBulk, CountsItsRecordsAsInsertions) {
  SyncInsertCounter();
  Forest forest(2000);
  BeginFileTreeBulk(&forest.job);
  for (size_t i = 0; i < 1500; ++i) forest.Insert(i, i);
  EndFileTreeBulk(&forest.job);
  ASSERT_EQ(Height(forest.job.fileTree), MinimalHeight(1500));
  for (size_t i = 1500; i < 1999; ++i) forest.Insert(i, i);
  EXPECT_GT(Height(forest.job.fileTree), 499u) << "rebuilt before the 1000th insertion";
  forest.Insert(1999, 1999);
  EXPECT_EQ(Height(forest.job.fileTree), MinimalHeight(2000));
  auto order = InOrder(forest.job);
  ASSERT_EQ(order.size(), 2000u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->firstLcn, i);
}

// A bulk of one job leaves the insertions of another job's tree alone.
TEST(FileTreeBulk, InsertionsIntoAnotherTreeAreNotGathered) {
  Forest gathered(3);
  Forest other(2);
  BeginFileTreeBulk(&gathered.job);
  gathered.Insert(0, 7);
  other.Insert(0, 4);
  other.Insert(1, 2);
  gathered.Insert(1, 7);
  EXPECT_EQ(gathered.job.fileTree, nullptr);
  EXPECT_EQ(InOrder(other.job).size(), 2u);
  EndFileTreeBulk(&gathered.job);
  gathered.Insert(2, 7);  // after the bulk: hung at once
  std::vector<ULONGLONG> ids;
  for (const FileRecord* r : InOrder(gathered.job)) ids.push_back(r->size);
  EXPECT_EQ(ids, (std::vector<ULONGLONG>{0, 1, 2}));
}

// Records gathered late (parsed after the MFT scan) go back among the others
// by MFT number, those of one number in their order: in the tree, records
// of equal keys (no runs) then stand as if inserted when the scan met them.
TEST(FileTreeBulk, LateRecordsMergeBackByMftNumber) {
  struct Gather {
    ULONGLONG number;
    ULONGLONG key;
  };
  // The scan's records, in MFT order, then those parsed after it.
  const std::vector<Gather> scan = {{1, 0}, {2, 9}, {2, 0}, {5, 0}, {8, 3}, {9, 0}};
  const std::vector<Gather> late = {{7, 0}, {3, 4}, {3, 0}, {12, 0}, {4, 0}};
  Forest forest(scan.size() + late.size());
  BeginFileTreeBulk(&forest.job);
  size_t i = 0;
  for (const Gather& g : scan) {
    forest.records[i].mftNumber = g.number;
    forest.Insert(i++, g.key);
  }
  const SIZE_T head = GatheredRecordCount(&forest.job);
  ASSERT_EQ(head, scan.size());
  for (const Gather& g : late) {
    forest.records[i].mftNumber = g.number;
    forest.Insert(i++, g.key);
  }
  MergeGatheredByMftNumber(&forest.job, head);
  std::vector<ULONGLONG> visited;
  VisitGatheredRecords(
      &forest.job,
      [](FileRecord* record, void* seen) { static_cast<std::vector<ULONGLONG>*>(seen)->push_back(record->size); },
      &visited);
  EXPECT_EQ(visited, (std::vector<ULONGLONG>{0, 1, 2, 7, 8, 10, 3, 6, 4, 5, 9}));
  EndFileTreeBulk(&forest.job);
  std::vector<ULONGLONG> ids;
  for (const FileRecord* r : InOrder(forest.job)) ids.push_back(r->size);
  // Without runs in MFT order (1, 2, 3, 4, 5, 7, 9, 12), then by key.
  EXPECT_EQ(ids, (std::vector<ULONGLONG>{0, 2, 8, 10, 3, 6, 5, 9, 4, 7, 1}));
}

TEST(FileTree, EqualKeysStayInInsertionOrderWithoutRebuild) {
  Forest forest(6);
  const ULONGLONG keys[] = {5, 0, 5, 3, 0, 5};
  for (size_t i = 0; i < 6; ++i) forest.Insert(i, keys[i]);
  std::vector<ULONGLONG> ids;
  for (const FileRecord* r : InOrder(forest.job)) ids.push_back(r->size);
  EXPECT_EQ(ids, (std::vector<ULONGLONG>{1, 4, 3, 0, 2, 5}));
}

TEST(FileTree, KeysCompareUnsigned) {
  Forest forest(3);
  forest.Insert(0, ~0ULL - 1);
  forest.Insert(1, 1);
  forest.Insert(2, 1ULL << 63);
  auto order = InOrder(forest.job);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0]->firstLcn, 1u);
  EXPECT_EQ(order[2]->firstLcn, ~0ULL - 1);
}

TEST(FileTree, RemovingTheOnlyRecordEmptiesTheTree) {
  Forest forest(1);
  forest.Insert(0, 42);
  RemoveFileRecord(&forest.records[0], &forest.job);
  EXPECT_EQ(forest.job.fileTree, nullptr);
  EXPECT_EQ(FirstFileRecord(forest.job.fileTree), nullptr);
}

// Removal in random order, covering the three cases (no right child, a
// right child without left child, the successor deeper down), keeps the
// remaining records ordered and linked.
TEST(FileTree, RemovalKeepsTheRestOrdered) {
  std::mt19937_64 random(11);
  Forest forest(300);
  for (size_t i = 0; i < 300; ++i) forest.Insert(i, random() % 50);
  std::vector<size_t> victims(300);
  for (size_t i = 0; i < 300; ++i) victims[i] = i;
  std::shuffle(victims.begin(), victims.end(), random);
  size_t left = 300;
  for (size_t victim : victims) {
    RemoveFileRecord(&forest.records[victim], &forest.job);
    --left;
    ASSERT_TRUE(LinksConsistent(forest.job.fileTree, nullptr));
    auto order = InOrder(forest.job);
    ASSERT_EQ(order.size(), left);
    for (size_t i = 1; i < order.size(); ++i) ASSERT_LE(order[i - 1]->firstLcn, order[i]->firstLcn);
    ASSERT_EQ(std::count(order.begin(), order.end(), &forest.records[victim]), 0);
  }
  EXPECT_EQ(forest.job.fileTree, nullptr);
}

TEST(FileTree, RemovedRecordCanBeInsertedAgainUnderItsNewKey) {
  Forest forest(5);
  for (size_t i = 0; i < 5; ++i) forest.Insert(i, 10 * (i + 1));
  RemoveFileRecord(&forest.records[0], &forest.job);
  forest.records[0].firstLcn = 35;
  InsertFileRecord(&forest.records[0], &forest.job);
  std::vector<ULONGLONG> keys;
  for (const FileRecord* r : InOrder(forest.job)) keys.push_back(r->firstLcn);
  EXPECT_EQ(keys, (std::vector<ULONGLONG>{20, 30, 35, 40, 50}));
}

// What a walk gives, told by each record's index (its size).
std::vector<long> Walked(DefragJob& job) {
  std::vector<long> ids;
  for (FileRecordWalk walk(&job); FileRecord* r = walk.Next();) ids.push_back(static_cast<long>(r->size));
  return ids;
}

std::vector<long> Ids(const std::vector<const FileRecord*>& records) {
  std::vector<long> ids;
  for (const FileRecord* r : records) ids.push_back(static_cast<long>(r->size));
  return ids;
}

// A walk gives the links' order: after a bulk into an empty tree and into
// one that held records (equal keys and keys of 0 among them), after the
// tree changed since its build (the list is not the tree any more), and
// when its own work changes the tree part-way, where it goes on from the
// record it gave last as a loop over NextFileRecord does.
TEST(FileRecordWalk, GivesTheLinksOrderBeforeAndAfterTheTreeChanges) {
  std::mt19937_64 random(11);
  for (size_t before : {size_t{0}, size_t{25}}) {
    SCOPED_TRACE(testing::Message() << before << " records before the bulk");
    const size_t bulk = 3000;
    Forest forest(before + bulk + 3);
    auto key = [&] { return random() % 5 == 0 ? 0 : random() % 900; };
    for (size_t i = 0; i < before; ++i) forest.Insert(i, key());
    BeginFileTreeBulk(&forest.job, bulk);
    for (size_t i = before; i < before + bulk; ++i) forest.Insert(i, key());
    EXPECT_EQ(Walked(forest.job).size(), before) << "the bulk's records show before it ends";
    EndFileTreeBulk(&forest.job);
    EXPECT_EQ(Walked(forest.job), Ids(InOrder(forest.job)));
    // An insertion after the build: the walk finds it.
    forest.Insert(before + bulk + 2, 300);
    EXPECT_EQ(Walked(forest.job), Ids(InOrder(forest.job)));

    // Part-way through a walk, a record ahead goes and one comes ahead of
    // the walk; the loop over the links is the reference.
    const size_t added = before + bulk;
    const auto order = InOrder(forest.job);
    FileRecord* ahead = const_cast<FileRecord*>(order[2000]);
    std::vector<long> walked;
    std::vector<long> expected;
    FileRecordWalk walk(&forest.job);
    for (FileRecord* r = walk.Next(); r != nullptr; r = walk.Next()) {
      walked.push_back(static_cast<long>(r->size));
      if (walked.size() == 1000) {
        RemoveFileRecord(ahead, &forest.job);
        forest.Insert(added, r->firstLcn + 1);
        for (FileRecord* n = r; n != nullptr; n = NextFileRecord(n)) expected.push_back(static_cast<long>(n->size));
      }
    }
    ASSERT_GE(walked.size(), 1000u);
    EXPECT_EQ(std::vector<long>(walked.begin() + 999, walked.end()), expected);

    // A later walk of the changed tree follows its links.
    forest.Insert(added + 1, 450);
    EXPECT_EQ(Walked(forest.job), Ids(InOrder(forest.job)));
  }
}

TEST(FileTree, WalksOfNothingAnswerNothing) {
  EXPECT_EQ(FirstFileRecord(nullptr), nullptr);
  EXPECT_EQ(LastFileRecord(nullptr), nullptr);
  EXPECT_EQ(NextFileRecord(nullptr), nullptr);
  EXPECT_EQ(PreviousFileRecord(nullptr), nullptr);
  Forest empty(0);
  EXPECT_EQ(FileRecordWalk(&empty.job).Next(), nullptr);
  EXPECT_EQ(FileRecordWalk(nullptr).Next(), nullptr);
}

}  // namespace
