// The boot-time program's folder listings: the dot entries by their whole
// names, a file found as itself, and a missing path.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "boot_program.h"
#include "test_machine.h"

namespace {

TEST(BootListing, DotEntriesAreToldByTheirWholeNames) {
  quarn_test::TestMachine machine;
  const std::filesystem::path folder = machine.dir() / "install" / "Dots";
  std::filesystem::create_directories(folder / "sub");
  for (const char* name : {"..hidden", "file.txt"}) std::ofstream(folder / name) << "x";

  WIN32_FIND_DATAW record{};
  HANDLE listing = boottime::FindFirstEntry(u"Q:\\Dots", &record);
  ASSERT_NE(listing, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> names = {record.cFileName};
  while (boottime::QueryNextDirectoryEntry(listing, &record) == 1) names.emplace_back(record.cFileName);
  NtClose(listing);
  // Only the names after the first two are sorted; the expected list starts with "." twice, and
  // "..hidden" must appear under its whole name.
  std::sort(names.begin() + 2, names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u".", u".", u"..hidden", u"file.txt", u"sub"}));

  // Listing a file path rather than a folder yields the file itself as the first record.
  listing = boottime::FindFirstEntry(u"Q:\\Dots\\file.txt", &record);
  ASSERT_NE(listing, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(record.cFileName), u"file.txt");
  EXPECT_EQ(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(boottime::QueryNextDirectoryEntry(listing, &record), 0);  // a file lists nothing
  NtClose(listing);
  // A path that does not exist gives INVALID_HANDLE_VALUE, so there is no handle to close.
  EXPECT_EQ(boottime::FindFirstEntry(u"Q:\\missing", &record), INVALID_HANDLE_VALUE);
}

}  // namespace
