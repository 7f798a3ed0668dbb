// Path forms: the full path every file call makes of each form it is given
// (the name an opened file carries), and the volume-path calls.

#include <gtest/gtest.h>

#include "file_test_util.h"
#include "files/path_parse.h"
#include "test_machine.h"
#include "windows.h"

namespace {

using quarn_test::Narrow;

TEST(PathForms, FullPathNames) {
  struct Case {
    std::u16string input;
    std::string full;  // "!N" for a failure with error N
  } cases[] = {
      {u"C:\\dir\\file.txt", "C:\\dir\\file.txt"},
      {u"c:/dir//file.txt", "C:\\dir\\file.txt"},
      {u"C:\\dir\\.\\sub\\..\\file", "C:\\dir\\file"},
      {u"C:\\..\\..\\etc", "C:\\etc"},  // never above the root
      {u"C:\\.", "C:\\"},
      {u"C:", "C:\\"},
      {u"D:rel\\x", "D:\\rel\\x"},
      {u"\\top", "C:\\top"},
      {u"rel", "C:\\rel"},
      {u"C:\\dir\\", "C:\\dir\\"},
      {u"C:\\name. . ", "C:\\name"},
      {u"C:\\f:stream:$DATA", "C:\\f:stream:$DATA"},
      {u"C:\\d:$I30:$index_allocation", "C:\\d:$I30:$INDEX_ALLOCATION"},
      {u"C:\\f::$REPARSE_POINT", "C:\\f::$REPARSE_POINT"},
      {u"C:\\*.txt", "C:\\*.txt"},
      {u"C:\\a:b\\c", "!123"},  // a colon before the last name
      {u"C:\\f:", "!123"},
      {u"C:\\f:s:DATA", "!123"},
      {u"C:\\a<b", "!123"},
      {u"\\\\server\\share\\x", "!3"},
  };
  for (const Case& c : cases) {
    quarn::Win32Path path;
    DWORD error = ERROR_SUCCESS;
    const bool parsed = quarn::ParseWin32Path(c.input, true, &path, &error);
    const std::string got = parsed ? Narrow(quarn::FormatWin32Path(path)) : "!" + std::to_string(error);
    EXPECT_EQ(got, c.full) << Narrow(c.input);
  }
}

TEST(PathForms, DriveListAndTypes) {
  quarn_test::TestMachine machine("[drives]\nQ: = install/\nR: = images/\n");
  EXPECT_EQ(GetLogicalDrives(), (1u << ('Q' - 'A')) | (1u << ('R' - 'A')));
  WCHAR list[16];
  EXPECT_EQ(GetLogicalDriveStringsW(3, list), 9u);
  ASSERT_EQ(GetLogicalDriveStringsW(16, list), 8u);
  EXPECT_EQ(std::u16string(list, 9), std::u16string(u"Q:\\\0R:\\\0\0", 9));
  EXPECT_EQ(GetDriveTypeW(u"Q:\\"), DRIVE_REMOTE);
  EXPECT_EQ(GetDriveTypeW(u"q:"), DRIVE_REMOTE);
  EXPECT_EQ(GetDriveTypeW(u"Z:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeW(u"Q:\\dir\\"), DRIVE_NO_ROOT_DIR);

  WCHAR path[8];
  ASSERT_TRUE(GetVolumePathNameW(u"q:\\some\\file", path, 8));
  EXPECT_EQ(Narrow(path), "Q:\\");
  // "Q:" alone in a buffer of its own length: the answer does not fit.
  EXPECT_FALSE(GetVolumePathNameW(u"Q:", path, 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_FALSE(GetVolumePathNameW(u"Z:\\x", path, 8));

  // A folder drive has no volume.
  WCHAR name[64];
  EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(u"Q:\\", name, 64));
  EXPECT_EQ(CreateFileW(u"\\\\.\\Q:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  ULARGE_INTEGER free_bytes, total, total_free;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"Q:\\", &free_bytes, &total, &total_free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(total_free.QuadPart, total.QuadPart);
}

TEST(PathForms, WindowsDirectory) {
  quarn_test::TestMachine machine("[drives]\nQ: = install/\n[windows]\ndirectory = D:\\WinNT\\\n");
  WCHAR buffer[32767];
  ASSERT_EQ(GetWindowsDirectoryW(buffer, 32767), 8u);
  EXPECT_EQ(Narrow(buffer), "D:\\WinNT");
  EXPECT_EQ(GetWindowsDirectoryW(buffer, 8), 9u);
}

}  // namespace
