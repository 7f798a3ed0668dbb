// The file calls on a folder drive: files, directories, sharing, listings,
// and paths that try to leave the folder.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "file_test_util.h"
#include "test_machine.h"
#include "windows.h"

namespace {

using quarn_test::FindNames;
using quarn_test::ReadWhole;
using quarn_test::WriteWhole;
using Names = std::vector<std::string>;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Each test gets a fresh TestMachine whose drive Q: maps to its install folder, seeded with Data,
// Data\Sub, Data\Report.TXT holding "report" and exclude.txt holding "x". Tests check results
// through the Windows calls and, where it matters, directly on the host folder.
class FolderDrive : public ::testing::Test {
 protected:
  FolderDrive() : machine_("[drives]\nQ: = install/\n") {
    std::filesystem::create_directories(install() / "Data" / "Sub");
    // The mixed-case name lets tests check that lookups ignore case while listings keep
    // "Report.TXT" as it was created.
    std::ofstream(install() / "Data" / "Report.TXT") << "report";
    std::ofstream(install() / "exclude.txt") << "x";
  }
  std::filesystem::path install() const { return machine_.dir() / "install"; }

  quarn_test::TestMachine machine_;
};

TEST_F(FolderDrive, WritesReadsAndSizesFiles) {
  ASSERT_TRUE(WriteWhole(u"Q:\\Data\\new.bin", "0123456789"));
  // A write through the drive must land in the host folder byte for byte.
  EXPECT_EQ(quarn_test::ReadWholeFile(install() / "Data" / "new.bin"), "0123456789");
  // Names are found without regard to case, and kept as written.
  EXPECT_EQ(ReadWhole(u"q:\\DATA\\report.txt"), "report");
  EXPECT_EQ(FindNames(u"Q:\\data\\REPORT.txt"), Names{"Report.TXT"});

  HANDLE h = CreateFileW(u"Q:\\Data\\new.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER to, now;
  to.QuadPart = 4;
  // Seeking to 4 and reading 3 bytes of "0123456789" gives bytes 4 to 6, which are "456".
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  char buffer[16] = {};
  DWORD done = 0;
  ASSERT_TRUE(ReadFile(h, buffer, 3, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "456");
  to.QuadPart = -2;
  // On the 10-byte file, -2 from FILE_END lands at 10 - 2 = 8.
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_END));
  EXPECT_EQ(now.QuadPart, 8);
  LARGE_INTEGER from_end{}, size;
  // A zero offset from FILE_END reports the file size, 10.
  ASSERT_TRUE(SetFilePointerEx(h, from_end, &size, FILE_END));
  EXPECT_EQ(size.QuadPart, 10);
  // At the end: TRUE with nothing, or ERROR_HANDLE_EOF with an OVERLAPPED.
  ASSERT_TRUE(ReadFile(h, buffer, 4, &done, nullptr));
  EXPECT_EQ(done, 0u);
  // An explicit offset past the end (100 of 10) fails with ERROR_HANDLE_EOF rather than succeeding
  // with zero bytes like the plain read above.
  OVERLAPPED at = {};
  at.Offset = 100;
  EXPECT_FALSE(ReadFile(h, buffer, 4, &done, &at));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  at.Offset = 6;
  // Offset 6 with 4 bytes reaches exactly the end and yields "6789", not an end-of-file error.
  ASSERT_TRUE(ReadFile(h, buffer, 4, &done, &at));
  EXPECT_EQ(std::string(buffer, done), "6789");
  to.QuadPart = -1;
  // A negative position from FILE_BEGIN is refused, and a null out-pointer is accepted.
  EXPECT_FALSE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  ASSERT_TRUE(CloseHandle(h));

  // A read-only handle neither writes nor flushes.
  h = CreateFileW(u"Q:\\Data\\new.bin", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The handle has GENERIC_READ only, so both the write and the flush must report
  // ERROR_ACCESS_DENIED.
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(FlushFileBuffers(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

TEST_F(FolderDrive, OpensByDispositionAndKind) {
  // Directories open only with FILE_FLAG_BACKUP_SEMANTICS. A trailing backslash on a file and a
  // ":s" stream suffix give ERROR_INVALID_NAME, and an unmapped drive letter gives
  // ERROR_PATH_NOT_FOUND.
  struct Case {
    const char16_t* path;
    // Share is always kShareAll in the loop, so sharing never decides these cases.
    DWORD access, disposition, flags;
    DWORD error;  // 0: opens
  } cases[] = {
      {u"Q:\\Data", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {u"Q:\\Data", FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, ERROR_ACCESS_DENIED},
      {u"Q:\\Data", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"Q:\\", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"Q:\\Data\\Report.txt", FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, 0},
      {u"Q:\\Data\\Report.txt\\", GENERIC_READ, OPEN_EXISTING, 0, ERROR_INVALID_NAME},
      {u"Q:\\Data\\missing", GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
      {u"Q:\\Missing\\x", GENERIC_READ, OPEN_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
      {u"Q:\\Data\\Report.txt", GENERIC_WRITE, CREATE_NEW, 0, ERROR_FILE_EXISTS},
      {u"Q:\\Data\\Report.txt", GENERIC_READ, TRUNCATE_EXISTING, 0, ERROR_INVALID_PARAMETER},
      {u"Q:\\Data\\Report.txt:s", GENERIC_READ, OPEN_EXISTING, 0, ERROR_INVALID_NAME},
      {u"Z:\\x", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    HANDLE h = CreateFileW(c.path, c.access, kShareAll, nullptr, c.disposition, c.flags, nullptr);
    // GetLastError is read only on failure, so a case that wrongly opens shows up as 0 against its
    // expected error.
    const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    EXPECT_EQ(error, c.error) << quarn_test::Narrow(c.path);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }

  // OPEN_ALWAYS and CREATE_ALWAYS tell whether the file was there.
  HANDLE h = CreateFileW(u"Q:\\Data\\fresh", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // OPEN_ALWAYS on a new file leaves the last error at 0.
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(h);
  h = CreateFileW(u"Q:\\Data\\Report.txt", GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // CREATE_ALWAYS over an existing file succeeds yet sets ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(h);
  // The file was truncated even though the handle asked only for GENERIC_READ.
  EXPECT_EQ(ReadWhole(u"Q:\\Data\\Report.txt"), "");  // replaced by an empty file
}

TEST_F(FolderDrive, EnforcesShareModes) {
  // This handle reads and shares only reading. Each later open must allow reading and ask only for
  // access this handle shares.
  HANDLE first = CreateFileW(u"Q:\\exclude.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  struct Case {
    DWORD access, share;
    bool opens;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, 0, false},              // would not share the first reader
      {GENERIC_WRITE, kShareAll, false},     // the first does not share writing
      {FILE_READ_ATTRIBUTES, 0, true},       // attribute-only opens take no part
      {DELETE, kShareAll, false},
  };
  for (const Case& c : cases) {
    // The uppercase name must still meet the first handle's share mode, so both spellings count as
    // one file.
    HANDLE h = CreateFileW(u"Q:\\EXCLUDE.TXT", c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.access << "/" << c.share;
    // Every refused case must report ERROR_SHARING_VIOLATION and no other error.
    if (h == INVALID_HANDLE_VALUE) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    else CloseHandle(h);
  }
  // Deleting needs every open to share deletion.
  EXPECT_FALSE(DeleteFileW(u"Q:\\exclude.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(first);
  // This open shares deletion, so DeleteFileW succeeds while it is still open. The host check
  // comes only after it is closed.
  HANDLE sharing = CreateFileW(u"Q:\\exclude.txt", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               0, nullptr);
  ASSERT_NE(sharing, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(DeleteFileW(u"Q:\\exclude.txt"));
  CloseHandle(sharing);
  EXPECT_FALSE(std::filesystem::exists(install() / "exclude.txt"));
}

TEST_F(FolderDrive, DeletesOnlyWhatWindowsDeletes) {
  // The extra argument sets attributes on creation. A read-only file refuses deletion and keeps
  // its attribute.
  ASSERT_TRUE(WriteWhole(u"Q:\\locked.txt", "keep", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileW(u"Q:\\locked.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetFileAttributesW(u"Q:\\locked.txt") & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // DeleteFileW on a directory, with or without a trailing backslash, is denied rather than
  // removing it. The exists check below confirms Data survives.
  EXPECT_FALSE(DeleteFileW(u"Q:\\Data"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"Q:\\Data\\"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"Q:\\nothing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(std::filesystem::exists(install() / "Data"));

  ASSERT_TRUE(CreateDirectoryW(u"Q:\\Data\\Made", nullptr));
  // Creating the same directory under a different case fails as already existing.
  EXPECT_FALSE(CreateDirectoryW(u"Q:\\data\\made", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A fresh directory reports only FILE_ATTRIBUTE_DIRECTORY, and the trailing backslash is
  // accepted.
  EXPECT_EQ(GetFileAttributesW(u"Q:\\Data\\Made\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(u"Q:\\Data\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FolderDrive, ListsAsWindowsDoes) {
  // b.log holds 2 bytes and has a one-letter stem, so "?.log" matches it and the size check below
  // expects 2.
  std::ofstream(install() / "Data" / "b.log") << "bb";
  // Lists beginning with "!" stand for a failed search. The bare root and a pattern with no match
  // share "!2", while a missing folder gives "!3".
  struct Case {
    const char16_t* pattern;
    Names names;
  } cases[] = {
      {u"Q:\\", {"!2"}},
      {u"Q:\\*", {"Data", "exclude.txt"}},  // no "." and ".." in the root
      {u"Q:\\Data\\*", {".", "..", "b.log", "Report.TXT", "Sub"}},
      {u"Q:\\Data\\*.*", {".", "..", "b.log", "Report.TXT", "Sub"}},
      {u"Q:\\Data\\*.txt", {"Report.TXT"}},
      {u"Q:\\Data\\?.log", {"b.log"}},
      {u"Q:\\Data\\r*t.t?t", {"Report.TXT"}},
      {u"Q:\\Data", {"Data"}},  // the entry itself
      {u"Q:\\Data\\Sub\\*", {".", ".."}},
      {u"Q:\\Data\\*.none", {"!2"}},
      {u"Q:\\Missing\\*", {"!3"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindNames(c.pattern), c.names) << quarn_test::Narrow(c.pattern);

  WIN32_FIND_DATAW data;
  // An exact name finds one entry, so the next FindNextFileW ends with ERROR_NO_MORE_FILES.
  HANDLE h = FindFirstFileW(u"Q:\\Data\\b.log", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 2u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  // A second FindClose on the same handle fails.
  EXPECT_FALSE(FindClose(h));
}

// Host symlinks lead from install to a folder outside it and to a file there. machine.txt sits
// just above install, and every route below must fail.
TEST_F(FolderDrive, NeverLeavesItsFolder) {
  const std::filesystem::path outside = machine_.dir() / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  std::filesystem::create_symlink(outside, install() / "LinkDir");
  std::filesystem::create_symlink(outside / "secret.txt", install() / "link.txt");
  std::ofstream(machine_.dir() / "machine.txt") << "m";

  // ".." stops at the drive root, so "Q:\..\machine.txt" looks inside install and is not found.
  // The "\\?\" form with ".." is rejected as an invalid name, and paths through links are denied.
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"Q:\\..\\machine.txt", ERROR_FILE_NOT_FOUND},  // ".." stops at the root
      {u"Q:\\Data\\..\\..\\..\\outside\\secret.txt", ERROR_PATH_NOT_FOUND},
      {u"\\\\?\\Q:\\..\\machine.txt", ERROR_INVALID_NAME},
      {u"Q:\\LinkDir\\secret.txt", ERROR_ACCESS_DENIED},
      {u"Q:\\link.txt", ERROR_ACCESS_DENIED},
      {u"Q:\\LinkDir", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    // FILE_FLAG_BACKUP_SEMANTICS lets directory paths such as LinkDir reach the link check. Their
    // refusal then comes from the link, not from being a directory.
    HANDLE h = CreateFileW(c.path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << quarn_test::Narrow(c.path);
    // Should a path open, its handle is closed and the error check is skipped.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    else EXPECT_EQ(GetLastError(), c.error) << quarn_test::Narrow(c.path);
  }
  // Nothing is created or deleted through a link either.
  EXPECT_FALSE(WriteWhole(u"Q:\\LinkDir\\planted.txt", "x"));
  EXPECT_FALSE(WriteWhole(u"Q:\\link.txt", "overwritten"));
  EXPECT_FALSE(CreateDirectoryW(u"Q:\\LinkDir\\made", nullptr));
  EXPECT_FALSE(DeleteFileW(u"Q:\\LinkDir\\secret.txt"));
  // The host side confirms the outside folder is untouched: secret.txt is intact and nothing new
  // appears.
  EXPECT_EQ(quarn_test::ReadWholeFile(outside / "secret.txt"), "secret");
  EXPECT_FALSE(std::filesystem::exists(outside / "planted.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside / "made"));
  // The walk sees the links as reparse points and does not enter them.
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(u"Q:\\LinkDir", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The link still shows in a search, flagged as a reparse point.
  EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  FindClose(h);
  // Listing through the link fails instead of showing secret.txt.
  EXPECT_EQ(FindNames(u"Q:\\LinkDir\\*"), Names{"!5"});
}

}  // namespace
