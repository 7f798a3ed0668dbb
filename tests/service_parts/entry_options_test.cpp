// A schedule record's options into the job: the drives, the size window and
// the early end at a missing value.

#include <gtest/gtest.h>

#include "entry_options.h"
#include "test_machine.h"

namespace {

// Each test starts from a fresh job, a pattern list holding only its head node, and a record in
// which every option value is present.
class EntryOptions : public testing::Test {
 protected:
  void SetUp() override {
    InitJob(&job_, 1);
    head_ = NewPatternList();
    // DeleteFiles is among these values: as AMissingValueEndsTheReadingBeforeTheDrives shows, its
    // absence stops the reading before Drives is looked at.
    entry_.values = {{u"EveryStartup", u"0"}, {u"Repeat", u"0"},        {u"FillGaps", u"1"},
                     {u"FreeSpace", u"0"},    {u"OptimizeDir", u"1"},   {u"OptimizeSystem", u"1"},
                     {u"ExcludeFilesSize", u"0"}, {u"ExcludeFiles", u"0"}, {u"DeleteFiles", u"0"},
                     {u"Drives", u"C: D: "}};
  }
  void TearDown() override {
    FreePathList(head_);
    ReleaseJobData(&job_, 1);
  }

  std::vector<std::u16string> Drives() const {
    std::vector<std::u16string> drives;
    // head_ is a sentinel, so the drive nodes begin at head_->next.
    for (PatternList* node = head_->next; node != nullptr; node = node->next) drives.push_back(node->text);
    return drives;
  }

  quarn_test::TestMachine machine_;
  DefragJob job_{};
  PatternList* head_ = nullptr;
  ScheduleEntry entry_;
};

TEST_F(EntryOptions, DrivesAreSplitAtSingleBlanks) {
  struct Case {
    const char16_t* drives;
    std::vector<std::u16string> nodes;
  };
  // Each single blank ends a drive. So "C:  D: " yields C:, an empty node and D:, while the
  // trailing blank adds no node.
  for (const Case& c : {Case{u"C: D: ", {u"C:", u"D:"}}, Case{u"C:  D: ", {u"C:", u"", u"D:"}},
                        Case{u"C:", {u"C:"}}}) {
    // Drops the previous case's nodes but keeps the sentinel, so each case checks only the nodes
    // it produced.
    FreePathList(head_->next);
    head_->next = nullptr;
    entry_.values[u"Drives"] = c.drives;
    EXPECT_EQ(ReadEntryOptions(entry_, &job_, head_), 1);
    EXPECT_EQ(Drives(), c.nodes);
  }
  EXPECT_EQ(job_.fillGaps, 1);
  EXPECT_EQ(job_.freeSpace, 0);
  EXPECT_EQ(job_.optimizeDir, 1);
  EXPECT_EQ(job_.optimizeSystem, 1);
}

TEST_F(EntryOptions, TheSizeWindowIsInMegabytesAndOpenWhenEmpty) {
  entry_.values[u"ExcludeFilesSize"] = u"1";
  ASSERT_EQ(ReadEntryOptions(entry_, &job_, head_), 1);
  EXPECT_EQ(job_.excludeSizeLow, 0u);
  // With the size exclusion on and neither bound given, the window runs from 0 to 999999999999999
  // bytes.
  EXPECT_EQ(job_.excludeSizeHigh, 999999999999999ull);
  entry_.values[u"ExcludeSizeLow"] = u"10";
  entry_.values[u"ExcludeSizeHigh"] = u"20";
  ReadEntryOptions(entry_, &job_, head_);
  // Bounds are megabytes times 1048576, so 10 becomes 10485760 bytes.
  EXPECT_EQ(job_.excludeSizeLow, 10u * 1048576);
  EXPECT_EQ(job_.excludeSizeHigh, 20u * 1048576);
  entry_.values[u"ExcludeFilesSize"] = u"0";
  ReadEntryOptions(entry_, &job_, head_);
  EXPECT_EQ(job_.excludeSizeLow, 0u);
  // Turning the exclusion off zeroes both bounds, even though ExcludeSizeLow and ExcludeSizeHigh
  // are still set.
  EXPECT_EQ(job_.excludeSizeHigh, 0u);
}

TEST_F(EntryOptions, AMissingValueEndsTheReadingBeforeTheDrives) {
  entry_.values.erase(u"DeleteFiles");
  EXPECT_EQ(ReadEntryOptions(entry_, &job_, head_), 0);
  EXPECT_TRUE(Drives().empty());
  EXPECT_EQ(job_.fillGaps, 1);  // what was read stays
  // A missing OptimizeSystem only turns the pass off.
  entry_.values[u"DeleteFiles"] = u"0";
  // A missing OptimizeSystem still lets ReadEntryOptions answer 1.
  entry_.values.erase(u"OptimizeSystem");
  EXPECT_EQ(ReadEntryOptions(entry_, &job_, head_), 1);
  EXPECT_EQ(job_.optimizeSystem, 0);
}

}  // namespace
