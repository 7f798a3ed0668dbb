// Browsing for items to exclude on a machine whose W: is a folder drive: what
// the browser lists, and what each pick adds to the exclusion list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browse_items.h"
#include "exclusion_pick.h"
#include "test_machine.h"
#include "utf16_text.h"

namespace {

// The test machine maps Q: and W: to folders in its directory. The tree under W: gives the browser
// folders, files and a folder named "Win", whose name is a prefix of "Windows".
class BrowseTest : public ::testing::Test {
 protected:
  BrowseTest() : machine_("[drives]\nQ: = install/\nW: = w/\n") {
    std::filesystem::path w = machine_.dir() / "w";
    std::filesystem::create_directories(w / "Windows" / "system32");
    std::filesystem::create_directories(w / "Win");
    std::filesystem::create_directories(w / "apps");
    // Each file gets one byte so that it exists on disk.
    std::ofstream(w / "Windows" / "win.ini") << "x";
    std::ofstream(w / "Windows" / "Boot.log") << "x";
    std::ofstream(w / "Win" / "notes.txt") << "x";
  }
  quarn_test::TestMachine machine_;
};

}  // namespace

TEST_F(BrowseTest, TheBrowserListsTheMachinesDrivesAndTheirEntries) {
  EXPECT_EQ(BrowseRoots(), (std::vector<std::u16string>{u"Q:\\", u"W:\\"}));
  std::vector<BrowseItem> root = BrowseChildren(u"W:\\", true);
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(root[0].name, u"apps");
  EXPECT_EQ(root[2].name, u"Windows");
  std::vector<BrowseItem> windows = BrowseChildren(u"W:\\Windows", true);
  ASSERT_EQ(windows.size(), 3u) << "folders first, then the files, each without regard to case";
  EXPECT_EQ(windows[0].name, u"system32");
  EXPECT_TRUE(windows[0].folder);
  // Case is ignored when sorting, so "Boot.log" comes before "win.ini".
  EXPECT_EQ(windows[1].name, u"Boot.log");
  EXPECT_EQ(windows[2].name, u"win.ini");
  EXPECT_EQ(BrowseChildren(u"W:\\Windows", false).size(), 1u) << "files only when asked for";
  EXPECT_TRUE(BrowseChildren(u"W:\\missing", true).empty());
  // A root already ends in a backslash, so ChildPath adds none; any other folder gets one before
  // the name.
  EXPECT_EQ(ChildPath(u"W:\\", u"Windows"), u"W:\\Windows");
  EXPECT_EQ(ChildPath(u"W:\\Windows", u"win.ini"), u"W:\\Windows\\win.ini");
}

// A folder pick becomes the folder followed by "\*", and a file pick is added as it stands. A pick
// already covered by a listed wildcard is a duplicate, with case ignored. "W:\Win" is not under
// "W:\Windows\*", and "*" covers everything. An empty text, a drive without its backslash and a
// UNC path are invalid. The entry is empty whenever nothing is added.
TEST_F(BrowseTest, EachPickAddsItsEntryOrIsRefused) {
  struct Case {
    std::u16string picked;
    std::vector<std::u16string> listed;
    PickVerdict verdict;
    std::u16string entry;
  } cases[] = {
      {u"W:\\", {}, PickVerdict::kAdd, u"W:\\*"},
      {u"W:\\Windows", {}, PickVerdict::kAdd, u"W:\\Windows\\*"},
      {u"W:\\Windows\\win.ini", {}, PickVerdict::kAdd, u"W:\\Windows\\win.ini"},
      {u"w:\\windows\\system32", {u"W:\\Windows\\*"}, PickVerdict::kDuplicate, u""},
      {u"W:\\Windows\\Boot.log", {u"W:\\Windows\\*"}, PickVerdict::kDuplicate, u""},
      {u"W:\\Win", {u"W:\\Windows\\*"}, PickVerdict::kAdd, u"W:\\Win\\*"},
      {u"W:\\Win\\notes.txt", {u"*"}, PickVerdict::kDuplicate, u""},
      {u"", {}, PickVerdict::kInvalid, u""},
      {u"W:", {}, PickVerdict::kInvalid, u""},
      {u"\\\\server\\share", {}, PickVerdict::kInvalid, u""},
  };
  for (const Case& c : cases) {
    ExclusionPick pick = JudgeExclusionPick(c.picked, c.listed);
    std::string what = Utf8FromUtf16(c.picked);
    EXPECT_EQ(pick.verdict, c.verdict) << what;
    EXPECT_EQ(pick.entry, c.entry) << what;
  }
}
