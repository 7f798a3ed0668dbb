// The fragmentation tests on run lists, the movability test, the lookup by
// first cluster, the shared-cluster check of the runs and the special-file
// list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_tree.h"
#include "job_heap.h"
#include "file_predicates.h"
#include "run_list_check.h"
#include "system_file_list.h"

namespace {

constexpr ULONGLONG V = kVirtualLcn;

// A record whose runs are given as (lcn, nextVcn) pairs; owns its Extents.
struct Runs {
  FileRecord record{};
  std::vector<Extent> extents;
  explicit Runs(std::vector<std::pair<ULONGLONG, ULONGLONG>> runs) : extents(runs.size()) {
    for (size_t i = 0; i < runs.size(); ++i) {
      extents[i] = {runs[i].first, runs[i].second, i + 1 < runs.size() ? &extents[i + 1] : nullptr};
      if (runs[i].first != V) {
        const ULONGLONG previous = i == 0 ? 0 : runs[i - 1].second;
        if (record.firstLcn == 0) record.firstLcn = runs[i].first;
        record.clusters += runs[i].second - previous;
      }
    }
    record.extents = extents.empty() ? nullptr : &extents[0];
    record.extentCount = runs.size();
  }
};

TEST(FilePredicates, CountFragmentsAndRanges) {
  // A virtual run does not break a piece whose real runs continue on disk.
  Runs holeInside({{100, 10}, {V, 20}, {110, 30}});
  EXPECT_EQ(CountFragments(&holeInside.record), 1u);
  EXPECT_EQ(IsRangeFragmented(&holeInside.record, 0, holeInside.record.clusters), 0);

  Runs two({{100, 10}, {500, 20}});
  EXPECT_EQ(CountFragments(&two.record), 2u);
  struct Range {
    ULONGLONG start, count;
    INT32 fragmented;
  };
  for (Range r : {Range{0, 20, 1}, Range{0, 10, 0}, Range{10, 10, 0}, Range{5, 10, 1},
                  Range{9, 2, 1}, Range{9, 1, 0}, Range{0, 0, 0}, Range{30, 5, 0},
                  Range{5, ~0ULL, 1}}) {
    EXPECT_EQ(IsRangeFragmented(&two.record, r.start, r.count), r.fragmented)
        << r.start << "+" << r.count;
  }

  Runs adjacentRuns({{100, 10}, {110, 15}, {115, 16}});  // three runs, one piece
  EXPECT_EQ(CountFragments(&adjacentRuns.record), 1u);
  EXPECT_EQ(IsRangeFragmented(&adjacentRuns.record, 0, 16), 0);

  Runs backwards({{500, 10}, {100, 20}, {110, 25}});
  EXPECT_EQ(CountFragments(&backwards.record), 2u);
  EXPECT_EQ(IsRangeFragmented(&backwards.record, 10, 15), 0);
  EXPECT_EQ(IsRangeFragmented(&backwards.record, 9, 2), 1);

  Runs none({});
  Runs onlyVirtual({{V, 40}});
  for (Runs* r : {&none, &onlyVirtual}) {
    EXPECT_EQ(CountFragments(&r->record), 0u);
    EXPECT_EQ(IsRangeFragmented(&r->record, 0, 10), 0);
  }
  EXPECT_EQ(CountFragments(nullptr), 0u);
  EXPECT_EQ(IsRangeFragmented(nullptr, 0, 10), 0);
}

TEST(FilePredicates, ClustersBeforeLcnSkipsVirtualRuns) {
  Runs r({{300, 10}, {V, 15}, {100, 20}, {200, 24}});
  EXPECT_EQ(ClustersBeforeLcn(&r.record, 99), 0u);
  EXPECT_EQ(ClustersBeforeLcn(&r.record, 100), 5u);
  EXPECT_EQ(ClustersBeforeLcn(&r.record, 250), 9u);
  EXPECT_EQ(ClustersBeforeLcn(&r.record, 300), 19u);
  EXPECT_EQ(ClustersBeforeLcn(&r.record, V - 1), 19u);
  EXPECT_EQ(ClustersBeforeLcn(nullptr, 300), 0u);
}

TEST(FilePredicates, IsMovableNeedsPathRunsAndNoFlag) {
  WCHAR path[] = u"C:\\file";
  auto movable = [&](void (*change)(FileRecord*)) {
    Runs r({{100, 10}});
    r.record.openPath = path;
    change(&r.record);
    return IsMovable(&r.record);
  };
  EXPECT_EQ(movable([](FileRecord*) {}), 1);
  EXPECT_EQ(movable([](FileRecord* f) { f->openPath = nullptr; }), 0);
  EXPECT_EQ(movable([](FileRecord* f) { f->clusters = 0; }), 0);
  EXPECT_EQ(movable([](FileRecord* f) { f->firstLcn = 0; }), 0);
  EXPECT_EQ(movable([](FileRecord* f) { f->extents = nullptr; }), 0);  // resident data
  EXPECT_EQ(movable([](FileRecord* f) { f->extentCount = 0; }), 0);
  EXPECT_EQ(movable([](FileRecord* f) { f->unmovable = 1; }), 0);
  EXPECT_EQ(movable([](FileRecord* f) { f->excluded = 1; }), 0);
  EXPECT_EQ(movable([](FileRecord* f) { f->deleted = 1; }), 0);
  EXPECT_EQ(movable([](FileRecord* f) { f->fragmented = 1; }), 1);
  EXPECT_EQ(IsMovable(nullptr), 0);
}

TEST(FilePredicates, FindRecordByLcnFollowsTheTree) {
  DefragJob job;
  std::memset(static_cast<void*>(&job), 0, sizeof(job));
  std::vector<FileRecord> records(50);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i] = FileRecord{};
    records[i].firstLcn = (i * 37) % 50 * 10;  // keys 0, 10, ... 490 in shuffled order
    InsertFileRecord(&records[i], &job);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(FindRecordByLcn(records[i].firstLcn, &job), &records[i]);
  }
  EXPECT_EQ(FindRecordByLcn(15, &job), nullptr);
  EXPECT_EQ(FindRecordByLcn(~0ULL, &job), nullptr);
  EXPECT_EQ(FindRecordByLcn(10, nullptr), nullptr);
}

TEST(CheckRunsAgainstBitmap, FindsSharedClustersInAnyRunOfAnyRecord) {
  // Each case is a few records (runs as (lcn, nextVcn)); shared says whether
  // two of their runs use one cluster. Without a volume the bitmap cannot be
  // read, so runs that share nothing answer "not checked".
  struct Case {
    const char* what;
    std::vector<std::vector<std::pair<ULONGLONG, ULONGLONG>>> records;
    bool shared;
  };
  const Case cases[] = {
      {"apart", {{{100, 10}}, {{200, 10}}, {{300, 5}, {150, 10}}}, false},
      {"touching ends", {{{100, 10}}, {{110, 10}}, {{90, 5}, {120, 10}}}, false},
      {"a later run inside a first run", {{{100, 10}}, {{200, 10}, {105, 12}}}, true},
      {"two later runs", {{{100, 10}, {500, 20}}, {{200, 10}, {505, 15}}}, true},
      {"a later run over the first run of a record further up",
       {{{50, 10}, {700, 20}}, {{600, 10}}, {{705, 40}}},
       true},
      {"a later run over its own first run", {{{100, 10}, {105, 20}}}, true},
      // An empty first run: the record's first piece is not at its place in
      // the tree.
      {"behind an empty first run", {{{900, 0}, {100, 10}}, {{105, 10}}}, true},
      {"behind an empty first run, apart", {{{900, 0}, {100, 10}}, {{300, 10}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefragJob job;
    std::memset(static_cast<void*>(&job), 0, sizeof(job));
    job.totalClusters = 10000;
    std::vector<std::unique_ptr<Runs>> records;
    for (const auto& runs : c.records) {
      records.push_back(std::make_unique<Runs>(runs));
      InsertFileRecord(&records.back()->record, &job);
    }
    EXPECT_EQ(CheckRunsAgainstBitmap(&job, 1), c.shared ? kRunsShareClusters : kRunsNotChecked);
    // A walk's records, one per hard link, may share their runs.
    EXPECT_EQ(CheckRunsAgainstBitmap(&job, 0), kRunsNotChecked);
  }
}

TEST(CheckSpecialFile, MatchesTheSixPathsWhole) {
  DefragJob job;
  std::memset(static_cast<void*>(&job), 0, sizeof(job));
  WCHAR volume[] = u"C:";
  WCHAR windows[] = u"C:\\Windows\\";
  job.volumePath = volume;
  job.windowsDirectory = windows;
  struct Case {
    std::u16string path;
    INT32 special;
  };
  const Case cases[] = {
      // The ends of special paths under another folder, behind a stream
      // name, or a path shorter than any end.
      {u"C:\\Users\\$Mft", 0},
      {u"C:\\Windows\\Temp\\system32\\config\\sam", 0},
      {u"C:\\Windows\\system32\\Config\\SYSTEM:stream", 0},
      {u"m", 0},
      {u"C:\\$Mft", 1},
      {u"c:\\PAGEFILE.SYS", 1},
      {u"C:\\pagefile.sys.bak", 0},
      {u"C:\\pagefile.sy", 0},
      {u"C:\\Windows\\system32\\config\\SAM", 1},
      {u"C:\\Windows\\system32\\config\\security", 1},
      {u"C:\\Windows\\System32\\Config\\software", 1},
      {u"C:\\Windows\\system32\\config\\system", 1},
      {u"C:\\Windows\\system32\\config\\system.LOG1", 0},
      {u"D:\\pagefile.sys", 0},
  };
  // Each path as a walk gives it (whole) and, where it has a folder, as the
  // MFT scan keeps it (the folder's path and the name, the path not built):
  // an end that reaches across the backslash between them counts the same.
  std::vector<std::u16string> paths;
  for (const Case& c : cases) paths.push_back(c.path);
  std::vector<std::u16string> folders(paths.size()), names(paths.size());
  std::vector<FileRecord> records(2 * paths.size());
  std::vector<FileRecord*> expected;
  for (size_t i = 0; i < paths.size(); ++i) {
    FileRecord* whole = &records[2 * i];
    *whole = FileRecord{};
    whole->openPath = paths[i].data();
    const std::string shown(paths[i].begin(), paths[i].end());
    EXPECT_EQ(CheckSpecialFile(whole, &job), cases[i].special) << shown;
    EXPECT_EQ(whole->unmovable, 0);  // the caller marks the record
    if (cases[i].special == 1) expected.push_back(whole);
    const size_t cut = paths[i].rfind(u'\\');
    if (cut == std::u16string::npos) continue;
    folders[i] = paths[i].substr(0, cut);
    names[i] = paths[i].substr(cut + 1);
    FileRecord* split = &records[2 * i + 1];
    *split = FileRecord{};
    split->folderPath = folders[i].c_str();
    split->name = names[i].data();
    EXPECT_EQ(CheckSpecialFile(split, &job), cases[i].special) << shown << " as folder and name";
    EXPECT_EQ(split->openPath, nullptr);
    if (cases[i].special == 1) expected.push_back(split);
  }
  FileRecord noPath{};
  EXPECT_EQ(CheckSpecialFile(&noPath, &job), 0);
  ASSERT_NE(job.specialFiles, nullptr);
  EXPECT_EQ(job.specialFiles->record, nullptr);
  std::vector<std::u16string> specialNames;
  for (PatternList* n = job.specialFiles->names; n != nullptr; n = n->next) specialNames.push_back(n->text);
  EXPECT_EQ(specialNames, (std::vector<std::u16string>{
                       u"C:\\$Mft", u"C:\\pagefile.sys", u"C:\\Windows\\system32\\config\\sam",
                       u"C:\\Windows\\system32\\config\\security",
                       u"C:\\Windows\\system32\\config\\software",
                       u"C:\\Windows\\system32\\config\\system"}));
  std::vector<FileRecord*> listed;
  for (SpecialFileList* n = job.specialFiles->next; n != nullptr; n = n->next) {
    EXPECT_EQ(n->names, nullptr);
    listed.push_back(n->record);
  }
  EXPECT_EQ(listed, expected);
  FreePatternList(job.specialFiles->names);
  for (SpecialFileList* n = job.specialFiles; n != nullptr;) {
    SpecialFileList* next = n->next;
    JobHeapFree(n);
    n = next;
  }
}

}  // namespace
