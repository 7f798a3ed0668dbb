// The main window's boot-time request: its entries from the page options and
// the drives, and the BootExecute bytes it leaves, a second request included.
#include <gtest/gtest.h>

#include "boot_execute_list.h"
#include "boot_request_entries.h"
#include "registry_names.h"
#include "session_manager.h"
#include "test_machine.h"

namespace {

// Reads a Session Manager value as raw bytes through the test machine, so a check can compare
// every byte, the terminating nulls included.
std::vector<BYTE> ReadList(const WCHAR* value) { return quarn_test::ReadSessionManagerBytes(value); }

// Stores the strings as one multi-string, the form in which the BootExecute list is kept.
void WriteList(const WCHAR* value, const std::vector<std::u16string>& strings) {
  quarn_test::WriteSessionManagerBytes(value, JoinMultiString(strings));
}

}  // namespace

// Across the cases the third argument picks the boot program's "-s1" (0) or "-s2" (1), and the
// fourth the disk check put before it: none (0), "/p" (1) or "/r" (2), one autochk entry per
// drive.
TEST(BootRequestEntries, WordsFromThePageAndTheDrives) {
  BootRequestOptions firstStart;  // fill gaps, directories and free space ticked
  // Only passes that differ from the defaults add words: gaps add "-fg", while the directories and
  // free space, ticked already, add none.
  firstStart.passes.fillGaps = true;
  EXPECT_EQ(BootRequestEntries(firstStart, {u"C:", u"D:"}, 1, 2),
            (std::vector<std::u16string>{u"autocheck autochk /r \\??\\C:", u"autocheck autochk /r \\??\\D:",
                                         u"autocheck QuarnDefragBT -fg -s2 C: D:"}));
  // Turning the default passes off adds "-dod" and "-dfs", and turning the system pass on adds
  // "-os", in that order before the "-s" word.
  BootRequestOptions systemOnly;
  systemOnly.passes.optimizeDir = false;
  systemOnly.passes.freeSpace = false;
  systemOnly.passes.optimizeSystem = true;
  EXPECT_EQ(BootRequestEntries(systemOnly, {u"C:"}, 0, 0),
            (std::vector<std::u16string>{u"autocheck QuarnDefragBT -dod -dfs -os -s1 C:"}));
  BootRequestOptions lists;
  // An empty edit gives back the second argument, so the high limit becomes 999999999999999 and
  // "-xsh" carries it; a low limit of 0 adds no "-xsl". The delete list adds "-del", and the
  // exclusion list adds "-xf" after the drives.
  lists.excludeSizeHighMb = SizeEditMegabytes(u"", 999999999999999LL);
  lists.excludeSizeLowMb = SizeEditMegabytes(u"", 0);
  lists.useDeleteList = true;
  lists.useExcludeList = true;
  EXPECT_EQ(BootRequestEntries(lists, {u"C:"}, 1, 1),
            (std::vector<std::u16string>{u"autocheck autochk /p \\??\\C:",
                                         u"autocheck QuarnDefragBT -xsh 999999999999999 -del -s2 C: -xf"}));
  // A non-empty edit wins over the fallback, so "0" gives 0. At most nine digits are kept, so
  // "1234567890123" gives 123456789. Reading stops at the first non-digit, so "12x" gives 12.
  EXPECT_EQ(SizeEditMegabytes(u"0", 5), 0);
  EXPECT_EQ(SizeEditMegabytes(u"1234567890123", 0), 123456789);
  EXPECT_EQ(SizeEditMegabytes(u"12x", 0), 12);
}

// The list from before any request goes to the backup value, and a later request must not
// overwrite that backup with the list the first request wrote.
TEST(BootRequestEntries, SecondRequestKeepsTheListFromBeforeTheFirst) {
  quarn_test::TestMachine machine;
  WriteList(kValueBootExecute, {u"autocheck autochk *"});
  BootRequestOptions options;
  ASSERT_EQ(WriteBootTimeRequest(options, {u"C:"}, 1, 0), 1);
  std::vector<BYTE> first = ReadList(kValueBootExecute);
  // The explicit "\0" and the array's own terminator give two null characters, which end a
  // multi-string; sizeof counts both.
  const char16_t expected[] = u"autocheck QuarnDefragBT -s2 C:\0";
  EXPECT_EQ(first, std::vector<BYTE>(reinterpret_cast<const BYTE*>(expected),
                                     reinterpret_cast<const BYTE*>(expected) + sizeof expected));
  EXPECT_EQ(SplitMultiString(ReadList(kValueBootExecuteBackup)),
            (std::vector<std::u16string>{u"autocheck autochk *"}));

  // The second write replaces BootExecute with the new entries only, so nothing is kept from the
  // first request.
  ASSERT_EQ(WriteBootTimeRequest(options, {u"D:"}, 0, 1), 1);
  EXPECT_EQ(SplitMultiString(ReadList(kValueBootExecute)),
            (std::vector<std::u16string>{u"autocheck autochk /p \\??\\D:", u"autocheck QuarnDefragBT -s1 D:"}));
  EXPECT_EQ(SplitMultiString(ReadList(kValueBootExecuteBackup)),
            (std::vector<std::u16string>{u"autocheck autochk *"}))
      << "Windows' own disk check must survive a second request";
}
