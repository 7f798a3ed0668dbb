// FILE records into FileRecords: one record per non-resident stream, names
// and parents from the same $FILE_NAME, folder paths that never take a
// stream part, damaged records left out whole, parent loops that end and
// deep chains resolved in any order.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_tree.h"
#include "job_heap.h"
#include "mft_reader.h"
#include "ntfs_record.h"
#include "record_builder.h"
#include "mft_paths.h"
#include "mft_record.h"
#include "mft_record_fault.h"
#include "ntfs_fixups.h"
#include "ntfs_geometry.h"
#include "record_path.h"

namespace {

using mft_test::AttributeList;
using mft_test::Bytes;
using mft_test::FileName;
using mft_test::FileRecordBytes;
using mft_test::ListEntry;
using mft_test::NonResident;
using mft_test::PutValue;
using mft_test::Resident;

constexpr ULONGLONG kRecords = 3000;

// A job, a record table and the geometry of a small volume; the job heap
// goes with the test.
class Model : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&job_), 0, sizeof(job_));
    job_.volumePath = volume_;
    NtfsGeometry* g = ActiveNtfsGeometry();
    *g = NtfsGeometry{512, 4096, 1024, kRecords, nullptr};
    table_ = NewMftRecordTable(kRecords);
  }
  void TearDown() override {
    *ActiveNtfsGeometry() = NtfsGeometry{};
    DestroyJobHeap();
  }

  // Parses the record as the scan does (protected, then fixed up); why_
  // holds what the parse said, first_[number] the first record it made.
  INT32 Parse(ULONGLONG number, Bytes record) {
    mft_test::Protect(record);
    EXPECT_EQ(ApplyFixups(record.data(), record.size(), nullptr), 1);
    why_ = MftRecordFaultSite{MftRecordFault::kCount, 0xDEAD, 0xDEAD};
    first_[number] = reinterpret_cast<FileRecord*>(0xDEAD);
    return ParseMftRecord(record.data(), record.size(), number, table_, &job_, &why_, &first_[number]);
  }

  // Resolves every path and answers the records by path (or name when they
  // have none), with their count.
  std::map<std::u16string, FileRecord*> Resolve() {
    std::map<std::u16string, FileRecord*> byPath;
    count_ = 0;
    for (FileRecord* r = FirstFileRecord(job_.fileTree); r != nullptr; r = NextFileRecord(r)) {
      ResolvePath(r, table_, &job_);
      ++count_;
      const WCHAR* path = RecordPathText(r);
      std::u16string key = path != nullptr ? path : u"?" + std::u16string(r->name ? r->name : u"");
      byPath[key] = r;
    }
    return byPath;
  }

  DefragJob job_;
  WCHAR volume_[3] = u"C:";
  MftRecordTable* table_ = nullptr;
  size_t count_ = 0;
  MftRecordFaultSite why_{};
  std::map<ULONGLONG, FileRecord*> first_;
};

Bytes Runs(std::initializer_list<BYTE> bytes) { return Bytes(bytes); }

Bytes RootRecord() {
  return FileRecordBytes({FileName(5, u"."), Resident(0x90, Bytes(32, 0), u"$I30")}, true);
}

TEST_F(Model, EveryNonResidentStreamIsARecord) {
  ASSERT_EQ(Parse(5, RootRecord()), 1);
  // Unnamed data in two runs far apart, a named stream in one run.
  ASSERT_EQ(Parse(40, FileRecordBytes({FileName(5, u"report.txt"),
                                       NonResident(0x80, Runs({0x11, 0x04, 0x64, 0x11, 0x04, 0x64, 0x00}), 30000),
                                       NonResident(0x80, Runs({0x11, 0x02, 0x50, 0x00}), 5000, u"ads")})),
            1);
  // A small file whose data is resident.
  ASSERT_EQ(Parse(41, FileRecordBytes({FileName(5, u"small.txt"), Resident(0x80, Bytes(300, 7))})), 1);
  auto records = Resolve();
  ASSERT_EQ(count_, 4u);

  FileRecord* root = records[u"C:\\."];
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->isDirectory, 1);

  FileRecord* data = records[u"C:\\report.txt"];
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->size, 30000u);
  EXPECT_EQ(data->clusters, 8u);
  EXPECT_EQ(data->firstLcn, 100u);
  EXPECT_EQ(data->fragmented, 1);
  EXPECT_EQ(data->extentCount, 3u);  // the runs of all streams of the file
  FileRecord* ads = records[u"C:\\report.txt:ads:$DATA"];
  ASSERT_NE(ads, nullptr);
  EXPECT_EQ(ads->size, 5000u);
  EXPECT_EQ(ads->firstLcn, 80u);
  EXPECT_EQ(ads->fragmented, 0);
  EXPECT_EQ(first_[40], ads);  // the stream met last is made first

  FileRecord* small = records[u"C:\\small.txt"];
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->size, 300u);
  EXPECT_EQ(small->extents, nullptr);
  EXPECT_EQ(small->firstLcn, 0u);

  EXPECT_EQ(job_.fileCount, 3u);
  EXPECT_EQ(job_.directoryCount, 1u);
  EXPECT_EQ(job_.fileBytes, 35000u);
  EXPECT_EQ(job_.fileClusters, 10u);
  EXPECT_EQ(job_.fragmentedFileCount, 1u);
  EXPECT_EQ(job_.fragmentedClusters, 8u);
  EXPECT_EQ(job_.fragmentedBytes, 30000u);
}

TEST_F(Model, ChildrenOfADirectoryGetItsPlainPath) {
  ASSERT_EQ(Parse(5, RootRecord()), 1);
  // Its index allocation and the index bitmap (met last) are both
  // non-resident; the bitmap's record is the table entry.
  ASSERT_EQ(Parse(30, FileRecordBytes({FileName(5, u"Data"),
                                       Resident(0x90, Bytes(32, 0), u"$I30"),
                                       NonResident(0xA0, Runs({0x11, 0x04, 0x20, 0x00}), 16384, u"$I30"),
                                       NonResident(0xB0, Runs({0x11, 0x01, 0x30, 0x00}), 8, u"$I30")},
                                      true)),
            1);
  // A folder whose only non-resident stream is a named data stream.
  ASSERT_EQ(Parse(31, FileRecordBytes({FileName(30, u"Tagged"),
                                       NonResident(0x80, Runs({0x11, 0x01, 0x40, 0x00}), 10, u"tag")},
                                      true)),
            1);
  ASSERT_EQ(Parse(32, FileRecordBytes({FileName(31, u"child.bin"), Resident(0x80, Bytes(8, 1))})), 1);
  auto records = Resolve();
  EXPECT_EQ(count_, 5u);
  EXPECT_NE(records[u"C:\\Data"], nullptr);
  EXPECT_NE(records[u"C:\\Data:$I30:$BITMAP"], nullptr);
  EXPECT_EQ(first_[30], records[u"C:\\Data:$I30:$BITMAP"]);
  EXPECT_NE(records[u"C:\\Data\\Tagged:tag:$DATA"], nullptr);
  EXPECT_NE(records[u"C:\\Data\\Tagged\\child.bin"], nullptr);
  EXPECT_EQ(job_.directoryCount, 4u);
  EXPECT_EQ(job_.directoryZoneClusters, 6u);
}

TEST_F(Model, NameAndParentComeFromTheSameFileName) {
  ASSERT_EQ(Parse(5, RootRecord()), 1);
  ASSERT_EQ(Parse(20, FileRecordBytes({FileName(5, u"Links")}, true)), 1);
  ASSERT_EQ(Parse(21, FileRecordBytes({FileName(5, u"Linked")}, true)), 1);
  // A hard-linked file: its first long name lies in Links, the second in
  // Linked (met last).
  ASSERT_EQ(Parse(50, FileRecordBytes({FileName(20, u"first.txt"), FileName(21, u"second.txt"),
                                       NonResident(0x80, Runs({0x11, 0x01, 0x70, 0x00}), 100)})),
            1);
  // A short name met before the long one, both in Linked.
  ASSERT_EQ(Parse(51, FileRecordBytes({FileName(21, u"LONGNA~1.TXT", 2), FileName(21, u"long name.txt", 1)})),
            1);
  // Only a short name.
  ASSERT_EQ(Parse(52, FileRecordBytes({FileName(20, u"DOS.TXT", 2)})), 1);
  auto records = Resolve();
  EXPECT_NE(records[u"C:\\Links\\first.txt"], nullptr);
  EXPECT_EQ(records.count(u"C:\\Linked\\first.txt"), 0u);
  EXPECT_NE(records[u"C:\\Linked\\long name.txt"], nullptr);
  EXPECT_NE(records[u"C:\\Links\\DOS.TXT"], nullptr);
}

TEST_F(Model, BrokenParentChainsGiveNoPath) {
  ASSERT_EQ(Parse(5, RootRecord()), 1);
  // 60 and 61 are each other's parent; 62 is its own; 63 names a file as its
  // folder; 64's parent is not in use; 65's parent lies past the table.
  ASSERT_EQ(Parse(60, FileRecordBytes({FileName(61, u"loopA")}, true)), 1);
  ASSERT_EQ(Parse(61, FileRecordBytes({FileName(60, u"loopB")}, true)), 1);
  ASSERT_EQ(Parse(62, FileRecordBytes({FileName(62, u"self")}, true)), 1);
  ASSERT_EQ(Parse(70, FileRecordBytes({FileName(5, u"plain.txt")})), 1);
  ASSERT_EQ(Parse(80, FileRecordBytes({FileName(60, u"in-loop.txt")})), 1);
  ASSERT_EQ(Parse(81, FileRecordBytes({FileName(62, u"in-self.txt")})), 1);
  ASSERT_EQ(Parse(82, FileRecordBytes({FileName(70, u"under-a-file.txt")})), 1);
  ASSERT_EQ(Parse(83, FileRecordBytes({FileName(99, u"orphan.txt")})), 1);
  ASSERT_EQ(Parse(84, FileRecordBytes({FileName(kRecords + 5, u"far.txt")})), 1);
  // A chain of 1100 folders, records 1000 .. 2099 each inside the one
  // before; its deepest folder is resolved first.
  for (ULONGLONG n = 1000; n < 2100; ++n) {
    ASSERT_EQ(Parse(n, FileRecordBytes({FileName(n == 1000 ? 5 : n - 1, u"d")}, true)), 1);
  }
  ResolvePath(first_[2099], table_, &job_);
  auto records = Resolve();
  size_t withPath = 0;
  for (FileRecord* r = FirstFileRecord(job_.fileTree); r != nullptr; r = NextFileRecord(r)) {
    if (HasOpenPath(r) == 1) ++withPath;
  }
  EXPECT_NE(records[u"C:\\plain.txt"], nullptr);
  for (const char16_t* lost : {u"loopA", u"loopB", u"self", u"in-loop.txt", u"in-self.txt",
                               u"under-a-file.txt", u"orphan.txt", u"far.txt"}) {
    EXPECT_EQ(records.count(u"?" + std::u16string(lost)), 1u);
  }
  // The root, plain.txt and the whole deep chain.
  std::u16string deep = u"C:";
  for (int i = 0; i < 1100; ++i) deep += u"\\d";
  EXPECT_NE(records[deep], nullptr);
  EXPECT_EQ(withPath, 2u + 1100u);
}

TEST_F(Model, DamagedRecordsYieldNothingAndSayWhy) {
  using F = MftRecordFault;
  const Bytes goodRuns = Runs({0x11, 0x02, 0x10, 0x00});
  struct Case {
    const char* what;
    Bytes record;
    MftRecordFault why;
    DWORD attributeType;  // where it was found
  };
  std::vector<Case> cases;
  auto patch = [](Bytes r, size_t offset, std::initializer_list<BYTE> bytes) {
    size_t i = offset;
    for (BYTE b : bytes) r[i++] = b;
    return r;
  };
  const Bytes good = FileRecordBytes({FileName(5, u"x"), NonResident(0x80, goodRuns, 10)});
  const size_t fileName = 56;                 // the $FILE_NAME attribute
  const size_t data = 56 + FileName(5, u"x").size();  // the $DATA attribute
  cases.push_back({"first attribute past bytes in use", patch(good, 20, {0xF8, 0x03}), F::kBadAttributeArea, 0});
  cases.push_back({"bytes in use past the record", patch(good, 24, {0x00, 0x08}), F::kBadAttributeArea, 0});
  cases.push_back({"attribute length past the record", patch(good, data + 4, {0x00, 0x04}),
                   F::kBadAttributeLength, 0x80});
  cases.push_back({"attribute length below its header", patch(good, data + 4, {0x08, 0x00}),
                   F::kBadAttributeLength, 0x80});
  cases.push_back({"attribute name past the attribute", patch(good, data + 9, {0x40}), F::kNameOutside, 0x80});
  cases.push_back({"name offset past the attribute", patch(good, data + 9, {0x01, 0x00, 0xF0, 0x00}),
                   F::kNameOutside, 0x80});
  cases.push_back({"value past the attribute", patch(good, fileName + 16, {0xFF, 0x00}), F::kValueOutside, 0x30});
  // Parts of one attribute lying on each other: a move would write the run
  // list or the header over the name.
  cases.push_back({"data name lying on its run list", patch(good, data + 9, {0x04}), F::kPartsOverlap, 0x80});
  cases.push_back({"data name lying on its header", patch(good, data + 9, {0x02, 0x30, 0x00}),
                   F::kPartsOverlap, 0x80});
  cases.push_back({"run list lying on a compressed header", patch(good, data + 12, {0x01, 0x00}),
                   F::kPartsOverlap, 0x80});
  cases.push_back({"file name value lying on its header", patch(good, fileName + 20, {0x10, 0x00}),
                   F::kPartsOverlap, 0x30});
  {
    const Bytes named = FileRecordBytes({Resident(0x80, Bytes(16, 0x61), u"tag"), FileName(5, u"x")});
    cases.push_back({"resident name lying on its value", patch(named, 56 + 9, {0x08}), F::kPartsOverlap, 0x80});
  }
  cases.push_back({"file name past its value", patch(good, fileName + 24 + 64, {0x30}), F::kBadFileName, 0x30});
  cases.push_back({"run list offset past the attribute", patch(good, data + 32, {0xF8, 0x00}),
                   F::kBadNonResidentHeader, 0x80});
  cases.push_back({"run list offset inside the header", patch(good, data + 32, {0x10, 0x00}),
                   F::kBadNonResidentHeader, 0x80});
  cases.push_back({"offset field of 9 bytes",
                   FileRecordBytes({FileName(5, u"x"),
                                    NonResident(0x80, Runs({0x91, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}), 10)}),
                   F::kRunListDamaged, 0x80});
  {
    // Eight bytes of runs that end the attribute: the last run's offset
    // byte would lie past it.
    Bytes a = NonResident(0x80, Runs({0x11, 0x01, 0x10, 0x11, 0x01, 0x01, 0x11, 0x01}), 10);
    ASSERT_EQ(a.size(), 72u);
    cases.push_back({"run list without its terminator", FileRecordBytes({FileName(5, u"x"), a}),
                     F::kRunListDamaged, 0x80});
  }
  {
    Bytes r = good;
    const DWORD inUse = 56 + static_cast<DWORD>(FileName(5, u"x").size());
    std::memcpy(&r[24], &inUse, 4);  // the $DATA and the end marker lie past it
    cases.push_back({"no end marker inside the bytes in use", r, F::kNoEndMarker, 0});
  }
  // The attribute list: its entries, and a non-resident list that cannot be
  // had. The first damage found is the one named: the list is followed
  // before the record's other attributes.
  const Bytes entries[] = {ListEntry(0x30, 90), ListEntry(0x80, 90)};
  {
    Bytes list = AttributeList({entries[0], entries[1]});
    PutValue<WORD>(list, 24 + 4, 0x200);  // the first entry runs past the list
    cases.push_back({"list entry past the list", FileRecordBytes({list, FileName(5, u"x")}),
                     F::kListEntryDamaged, 0x30});
  }
  {
    Bytes named = ListEntry(0x80, 90);
    named[6] = 0x40;  // a name of 64 characters in a 32-byte entry
    cases.push_back({"list entry name outside the entry",
                     FileRecordBytes({AttributeList({entries[0], named}), FileName(5, u"x")}),
                     F::kListEntryDamaged, 0x80});
  }
  {
    Bytes cut = AttributeList({entries[0]});
    cut.resize(cut.size() + 8, 0);  // three bytes of a next entry's type
    PutValue<DWORD>(cut, 16, static_cast<DWORD>(entries[0].size() + 3));
    PutValue<DWORD>(cut, 4, static_cast<DWORD>(cut.size()));
    cut[24 + entries[0].size()] = 0x80;
    cases.push_back({"list entry cut by the list's end", FileRecordBytes({cut, FileName(5, u"x")}),
                     F::kListEntryDamaged, 0});
  }
  cases.push_back({"attribute list of 17 MiB",
                   FileRecordBytes({NonResident(0x20, goodRuns, 17ULL << 20), FileName(5, u"x")}),
                   F::kAttributeListTooLarge, 0x20});
  cases.push_back({"attribute list whose run list is damaged",
                   FileRecordBytes({NonResident(0x20, Runs({0x11, 0x00, 0x10, 0x00}), 64), FileName(5, u"x")}),
                   F::kAttributeListRunListDamaged, 0x20});
  cases.push_back({"attribute list that cannot be read",
                   FileRecordBytes({NonResident(0x20, goodRuns, 64), FileName(5, u"x")}),
                   F::kAttributeListUnreadable, 0x20});
  {
    // Two faults: the first met is named.
    Bytes r = patch(good, fileName + 24 + 64, {0x30});
    r = patch(r, data + 32, {0xF8, 0x00});
    cases.push_back({"file name and run list offset both broken", r, F::kBadFileName, 0x30});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ULONGLONG filesBefore = job_.fileCount;
    EXPECT_EQ(Parse(90, c.record), 0);
    EXPECT_EQ(why_.reason, c.why) << MftRecordFaultText(why_.reason);
    EXPECT_EQ(why_.attributeType, c.attributeType);
    EXPECT_EQ(why_.record, 90u);
    EXPECT_EQ(job_.fileTree, nullptr);
    EXPECT_EQ(job_.fileCount, filesBefore);
    EXPECT_EQ(job_.fileClusters, 0u);
    EXPECT_EQ(first_[90], nullptr);
  }
  // A header cut before the base reference.
  Bytes shortRecord = good;
  EXPECT_EQ(ParseMftRecord(shortRecord.data(), 32, 90, table_, &job_, &why_), 0);
  EXPECT_EQ(why_.reason, F::kBadRecordSize);
  // The same record undamaged.
  EXPECT_EQ(Parse(90, good), 1);
  EXPECT_EQ(why_.reason, F::kNone);
  EXPECT_EQ(job_.fileCount, 1u);
  EXPECT_EQ(job_.fileClusters, 2u);
}

// What a file loses while it is kept: the pieces an extension record held
// when that record is past the MFT or holds no record, and a piece that
// repeats what its stream already has.
TEST_F(Model, FilesKeptInPartSayWhatTheyLost) {
  using F = MftRecordFault;
  struct Case {
    const char* what;
    Bytes record;
    MftRecordFault why;
    DWORD attributeType;
    ULONGLONG record_;  // the record the loss lies in
    ULONGLONG clusters;  // what the file keeps
  };
  const Bytes twoClusters = Runs({0x11, 0x02, 0x10, 0x00});
  // The geometry's MFT has no runs: every record within it reads as zeros.
  const std::vector<Case> cases = {
      {"extension record past the MFT",
       FileRecordBytes({AttributeList({ListEntry(0x30, 90), ListEntry(0x80, 90), ListEntry(0x80, kRecords + 7, 2)}),
                        FileName(5, u"x"), NonResident(0x80, twoClusters, 8192)}),
       F::kExtensionUnreadable, 0x80, kRecords + 7, 2},
      {"extension record never written",
       FileRecordBytes({AttributeList({ListEntry(0x30, 90), ListEntry(0x80, 200), ListEntry(0x80, 90, 2)}),
                        FileName(5, u"x"), NonResident(0x80, twoClusters, 8192, u"", 2)}),
       F::kExtensionDamaged, 0x80, 200, 0},
      {"a piece repeated",
       FileRecordBytes({FileName(5, u"x"), NonResident(0x80, twoClusters, 8192),
                        NonResident(0x80, Runs({0x11, 0x01, 0x30, 0x00}), 8192)}),
       F::kPieceOutOfOrder, 0x80, 90, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Parse(90, c.record), 1);
    EXPECT_EQ(why_.reason, c.why) << MftRecordFaultText(why_.reason);
    EXPECT_EQ(why_.attributeType, c.attributeType);
    EXPECT_EQ(why_.record, c.record_);
    ASSERT_NE(first_[90], nullptr);
    EXPECT_EQ(first_[90]->clusters, c.clusters);
    ReleaseJobData(&job_, 0);
    first_.erase(90);
  }
}

// Every reason has a text of its own, for logs and test messages.
TEST(MftRecordFaultText, EveryReasonHasItsOwnText) {
  std::set<std::string> texts;
  for (SIZE_T i = 0; i < kMftRecordFaultCount; ++i) {
    const std::string text = MftRecordFaultText(static_cast<MftRecordFault>(i));
    EXPECT_NE(text, "unknown reason") << i;
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  EXPECT_EQ(std::string(MftRecordFaultText(MftRecordFault::kCount)), "unknown reason");
}

TEST_F(Model, ExtensionRecordsAreLeftToTheirBase) {
  // The base reference is a record number and a sequence number: the
  // extension records of the MFT itself name record 0 with sequence 1.
  const ULONGLONG kMftItself = 1ULL << 48;
  for (ULONGLONG base : {ULONGLONG{77}, kMftItself}) {
    Bytes extension =
        FileRecordBytes({FileName(5, u"$MFT"), NonResident(0x80, Runs({0x11, 0x02, 0x10, 0x00}), 10, u"", 0)},
                        false, base);
    EXPECT_EQ(Parse(91, extension), 1) << base;
    EXPECT_EQ(job_.fileTree, nullptr) << base;
    EXPECT_EQ(job_.fileCount, 0u) << base;
  }
}

// The scan sets aside the records that follow a list and asks the volume to
// read their lists' data ahead: the first real run of the list and the part
// of the list it holds, never more than the list's size, whatever the run
// list claims.
TEST(RecordFollowsAttributeList, SaysWhereTheListsDataStarts) {
  struct Case {
    const char* what;
    Bytes record;
    bool follows;
    ULONGLONG firstLcn;
    ULONGLONG firstRunBytes;
  };
  const std::vector<Case> cases = {
      {"resident list", FileRecordBytes({AttributeList({ListEntry(0x30, 90)}), FileName(5, u"x")}), true, 0, 0},
      {"one run holds the list", FileRecordBytes({NonResident(0x20, Runs({0x11, 0x02, 0x10, 0x00}), 5000)}),
       true, 0x10, 5000},
      {"the list goes on in a second run",
       FileRecordBytes({NonResident(0x20, Runs({0x11, 0x01, 0x10, 0x11, 0x01, 0x20, 0x00}), 6000)}), true, 0x10,
       4096},
      {"a hole before the first real run",
       FileRecordBytes({NonResident(0x20, Runs({0x01, 0x01, 0x11, 0x02, 0x30, 0x00}), 6000)}), true, 0x30,
       6000 - 4096},
      {"a hole longer than the list",
       FileRecordBytes({NonResident(0x20, Runs({0x01, 0x04, 0x11, 0x01, 0x30, 0x00}), 6000)}), true, 0x30, 0},
      {"a run of 2^30 clusters", 
       FileRecordBytes({NonResident(0x20, Runs({0x14, 0xFF, 0xFF, 0xFF, 0x3F, 0x10, 0x00}), 5000)}), true, 0x10,
       5000},
      {"no list", FileRecordBytes({FileName(5, u"x")}), false, 0, 0},
      {"an extension record",
       FileRecordBytes({NonResident(0x20, Runs({0x11, 0x02, 0x10, 0x00}), 5000)}, false, 77), false, 0, 0},
  };
  for (const Case& c : cases) {
    ListDataStart list{0xBAD, 0xBAD};
    EXPECT_EQ(RecordFollowsAttributeList(c.record.data(), c.record.size(), 4096, &list), c.follows) << c.what;
    EXPECT_EQ(list.firstLcn, c.firstLcn) << c.what;
    EXPECT_EQ(list.firstRunBytes, c.firstRunBytes) << c.what;
  }
}

TEST_F(Model, CompressedAndSparseDataIsMarked) {
  ASSERT_EQ(Parse(45, FileRecordBytes({FileName(5, u"sparse.bin"),
                                       NonResident(0x80, Runs({0x11, 0x02, 0x10, 0x01, 0x06, 0x11, 0x02, 0x02, 0x00}),
                                                   40960, u"", 0, 0x8000)})),
            1);
  auto records = Resolve();
  FileRecord* r = records[u"C:\\sparse.bin"];
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->compressedOrSparse, 1);
  EXPECT_EQ(r->clusters, 4u);
  EXPECT_EQ(r->fragmented, 0);  // the hole does not split 16-17 from 18-19
}

}  // namespace
