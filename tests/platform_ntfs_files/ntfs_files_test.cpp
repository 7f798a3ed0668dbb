// The file calls on NTFS drives: images made by mkntfs at test time, filled
// through the calls themselves.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "file_test_util.h"
#include "test_machine.h"
#include "windows.h"

namespace {

using quarn_test::FindNames;
using quarn_test::Narrow;
using quarn_test::ReadWhole;
using quarn_test::WriteWhole;
using Names = std::vector<std::string>;

// Every sharing mode at once, so that a failing open in these tests can only come from the rule
// under test and not from a handle still held by an earlier open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Makes a fresh NTFS image of the given size at test time and returns its path; the image is
// filled later only through the file calls under test.
std::filesystem::path MakeImage(const std::filesystem::path& image, uint64_t megabytes,
                                const std::string& label) {
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  // The size is given in mebibytes and shifted into bytes, so 16 becomes 16 << 20 = 16777216
  // bytes, which is 32768 sectors of 512 bytes.
  std::filesystem::resize_file(image, megabytes << 20);
  // The -c 4096 cluster size is the 4096 that the raw-sector test multiplies by when it turns
  // cluster numbers into byte offsets; changing one means changing the other.
  const std::string command = "mkntfs -F -q -f -c 4096 -L " + label + " '" + image.string() +
                              "' >/dev/null 2>&1";
  // EXPECT rather than ASSERT: a failed format is reported with the exact command, and setup still
  // goes on with the path.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return image;
}

// Gives deterministic bytes for a length and a seed, so a test can rebuild the expected content
// later from the same pair instead of keeping it.
std::string PatternText(size_t length, uint32_t seed) {
  std::string text(length, '\0');
  // The added 1 keeps the start nonzero for seed 0; from a zero state the shifts below would make
  // every byte zero.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : text) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Only the low 8 bits of each step become the byte.
    c = static_cast<char>(x);
  }
  return text;
}

// C: and D: are NTFS images, Q: a folder. The boot sectors are read before
// anything mounts the images (the process must not open a mounted image).
class NtfsDrive : public ::testing::Test {
 protected:
  // Runs once for the whole suite: the machine is built first because the images live under its
  // directory, the images are made next, and only then is C:'s first sector copied into boot_.
  static void SetUpTestSuite() {
    machine_ = new quarn_test::TestMachine(
        "[drives]\nC: = images/c.img\nD: = images/d.img\nQ: = install/\n");
    MakeImage(machine_->dir() / "images" / "c.img", 16, "System");
    MakeImage(machine_->dir() / "images" / "d.img", 8, "Data");
    // Images made in the same second may share a serial number; D: gets one
    // of its own.
    {
      // Opened for both input and output so that the stream does not truncate the image while the
      // bytes are written in place.
      std::fstream d(machine_->dir() / "images" / "d.img",
                     std::ios::binary | std::ios::in | std::ios::out);
      // The same offset that VolumeNamesAndFacts reads from C:'s boot sector as the serial number.
      d.seekp(0x48);
      const char serial[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08};
      d.write(serial, sizeof serial);
    }
    // These 512 bytes are what VolumeHandlesReadRawSectors expects to read back through the volume
    // handle, and what BootField parses.
    std::ifstream in(machine_->dir() / "images" / "c.img", std::ios::binary);
    boot_.resize(512);
    in.read(boot_.data(), 512);
  }
  // Runs after the last test of the suite, so it checks what all the tests together left on both
  // images.
  static void TearDownTestSuite() {
    // Nothing holds the volumes now: an outside judge checks what the calls
    // left on them.
    for (const char* image : {"c.img", "d.img"}) {
      // With --no-action the tool only inspects the volume and changes nothing; a nonzero exit
      // marks the image as inconsistent.
      const std::string command = "ntfsresize --info --force --no-action '" +
                                  (machine_->dir() / "images" / image).string() +
                                  "' >/dev/null 2>&1";
      // ADD_FAILURE rather than an assertion, so the second image is still checked and the machine
      // is still deleted when the first one fails.
      if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
    delete machine_;
    machine_ = nullptr;
  }

  // Copies the field's bytes into the low bytes of a zeroed value; on a little-endian host this
  // yields the number of NTFS's little-endian fields, and bytes must be at most 8.
  static uint64_t BootField(size_t offset, size_t bytes) {
    uint64_t value = 0;
    std::memcpy(&value, boot_.data() + offset, bytes);
    return value;
  }

  // Shared by every test of the suite, so files left by one test stay on the volumes for the next;
  // most tests delete what they create.
  static quarn_test::TestMachine* machine_;
  static std::string boot_;
};

quarn_test::TestMachine* NtfsDrive::machine_ = nullptr;
std::string NtfsDrive::boot_;

// Returns 0 when the open succeeds and closes the handle at once, so no case holds sharing against
// a later case; otherwise it returns the Win32 error.
DWORD OpenError(const std::u16string& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  // GetLastError is read before any other call can overwrite it.
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

TEST_F(NtfsDrive, FilesAndStreams) {
  const std::string content = PatternText(70000, 1);  // non-resident
  ASSERT_TRUE(WriteWhole(u"C:\\Big File.bin", content));
  // Another case of the same name reaches the same file.
  EXPECT_EQ(ReadWhole(u"c:\\BIG FILE.BIN"), content);
  ASSERT_TRUE(WriteWhole(u"C:\\small.txt", "small"));

  // A named stream: made by opening it, read on its own, the file unchanged.
  ASSERT_TRUE(WriteWhole(u"C:\\small.txt:notes", "stream data"));
  // An explicit :$DATA type names the same stream as the bare stream name.
  EXPECT_EQ(ReadWhole(u"C:\\small.txt:notes:$DATA"), "stream data");
  EXPECT_EQ(ReadWhole(u"C:\\SMALL.TXT:NOTES"), "stream data");
  EXPECT_EQ(ReadWhole(u"C:\\small.txt"), "small");
  // An empty stream name with :$DATA names the unnamed stream, the file's main content.
  EXPECT_EQ(ReadWhole(u"C:\\small.txt::$DATA"), "small");
  // OPEN_EXISTING on a stream that was never written gives not found rather than creating it.
  EXPECT_EQ(OpenError(u"C:\\small.txt:none", FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, 0),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // An unknown attribute type is a bad name, not a missing one.
  EXPECT_EQ(OpenError(u"C:\\small.txt:notes:$BOGUS", GENERIC_READ, kShareAll, OPEN_EXISTING, 0),
            static_cast<DWORD>(ERROR_INVALID_NAME));
  // Deleting the stream path takes only the stream.
  ASSERT_TRUE(DeleteFileW(u"C:\\small.txt:notes:$DATA"));
  EXPECT_EQ(OpenError(u"C:\\small.txt:notes", GENERIC_READ, kShareAll, OPEN_EXISTING, 0),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadWhole(u"C:\\small.txt"), "small");

  WIN32_FIND_DATAW data;
  // The lookup is in lower case, yet the result carries the case stored at creation.
  HANDLE h = FindFirstFileW(u"C:\\big file.bin", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Narrow(data.cFileName), "Big File.bin");  // the name as stored
  // The low half alone is compared because 70000 bytes leave the high half at zero.
  EXPECT_EQ(data.nFileSizeLow, content.size());
  FindClose(h);
  ASSERT_TRUE(DeleteFileW(u"C:\\BIG FILE.bin"));
  // Deleting through a differently cased name removed the file under its stored name too.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Big File.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(NtfsDrive, DirectoriesOpenOnlyWithBackupSemantics) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Folder", nullptr));
  // Names differ only in case here, so the second folder counts as the first one.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\folder", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Enough entries that the index leaves the record: $I30 gets an
  // allocation and a bitmap. The folder stays open meanwhile, so that every
  // change to its index goes through the one open inode (the checker at the
  // end of the suite sees the result).
  HANDLE folder = CreateFileW(u"C:\\Folder", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  // Sizes run from 0 bytes for entry 0 to 59 * 300 = 17700 bytes for entry 59, each from its own
  // seed.
  for (int i = 0; i < 60; ++i) {
    const std::string name = "C:\\Folder\\entry with a long name number " + std::to_string(i);
    std::u16string wide(name.begin(), name.end());
    ASSERT_TRUE(WriteWhole(wide, PatternText(static_cast<size_t>(i) * 300, i))) << name;
  }
  // While the folder handle is open, deleting an entry inside it fails; the same delete succeeds
  // once the handle is closed.
  ASSERT_TRUE(DeleteFileW(u"C:\\Folder\\entry with a long name number 7") == FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));  // its folder is held
  CloseHandle(folder);
  EXPECT_TRUE(DeleteFileW(u"C:\\Folder\\entry with a long name number 7"));
  // Entry 59's content is rebuilt from its length and seed: 17700 bytes of PatternText(17700, 59).
  EXPECT_EQ(ReadWhole(u"C:\\Folder\\entry with a long name number 59"), PatternText(59 * 300, 59));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(u"C:\\Folder\\entry with a long name number 42", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // 42 * 300 = 12600 bytes, the size that entry 42 was written with.
  EXPECT_EQ(found.nFileSizeLow, 42u * 300);
  FindClose(search);
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS; an attribute-only open with
  // FILE_FLAG_NO_BUFFERING is refused for the folder and for its $I30 bitmap, while the $I30
  // attributes themselves open with backup semantics.
  struct Case {
    const char16_t* path;
    DWORD access, flags, error;
  } cases[] = {
      {u"C:\\Folder", GENERIC_READ, 0, ERROR_ACCESS_DENIED},
      {u"C:\\Folder", FILE_READ_ATTRIBUTES, FILE_FLAG_NO_BUFFERING, ERROR_ACCESS_DENIED},
      {u"C:\\Folder", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"C:\\Folder\\", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"C:\\", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"C:\\.", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"\\\\?\\C:\\", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"C:\\Folder:$I30:$INDEX_ALLOCATION", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"C:\\Folder:$I30:$BITMAP", GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"C:\\Folder:$I30:$BITMAP", FILE_READ_ATTRIBUTES, FILE_FLAG_NO_BUFFERING, ERROR_ACCESS_DENIED},
      {u"C:\\Folder\\missing\\x", GENERIC_READ, 0, ERROR_PATH_NOT_FOUND},
  };
  // Each failing case prints its path, since all cases share one loop.
  for (const Case& c : cases)
    EXPECT_EQ(OpenError(c.path, c.access, kShareAll, OPEN_EXISTING, c.flags), c.error)
        << Narrow(c.path);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Folder") & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // DeleteFileW does not take folders: access denied even though the folder exists.
  EXPECT_FALSE(DeleteFileW(u"C:\\Folder"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(NtfsDrive, MetadataOpensForQueriesOnly) {
  // Metadata files open for attribute queries and reads, even when FILE_SHARE_DELETE is left out,
  // but any write or full access is refused, TRUNCATE_EXISTING included.
  struct Case {
    const char16_t* path;
    DWORD access, share, flags, error;
  } cases[] = {
      {u"C:\\$MFT", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, 0},
      {u"C:\\$mft", FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_NO_BUFFERING, 0},
      {u"C:\\$LogFile", FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_NO_BUFFERING, 0},
      {u"C:\\$Secure:$SDS:$DATA", FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_NO_BUFFERING, 0},
      {u"C:\\$Extend", GENERIC_READ, kShareAll, FILE_FLAG_BACKUP_SEMANTICS, 0},
      {u"C:\\$MFT", GENERIC_WRITE, kShareAll, 0, ERROR_ACCESS_DENIED},
      {u"C:\\$LogFile", GENERIC_READ | GENERIC_WRITE, kShareAll, 0, ERROR_ACCESS_DENIED},
      {u"C:\\$Boot", GENERIC_ALL, kShareAll, 0, ERROR_ACCESS_DENIED},
      {u"C:\\$MFT", GENERIC_WRITE, kShareAll, TRUNCATE_EXISTING, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpenError(c.path, c.access, c.share, OPEN_EXISTING, c.flags), c.error)
        << Narrow(c.path);
  // None of the metadata files or their streams can be deleted.
  for (const char16_t* path : {u"C:\\$LogFile", u"C:\\$MFT", u"C:\\$Secure:$SDS", u"C:\\$Boot"}) {
    EXPECT_FALSE(DeleteFileW(path)) << Narrow(path);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << Narrow(path);
  }
  // $Extend refuses new children, files and folders alike; only the folder's error code is
  // checked.
  EXPECT_FALSE(WriteWhole(u"C:\\$Extend\\planted", "x"));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\$Extend\\made", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(NtfsDrive, SharingAndDeletion) {
  ASSERT_TRUE(WriteWhole(u"C:\\shared.txt", "shared"));
  // This reader allows only other readers, which shapes each of the sharing results that follow.
  HANDLE reader = CreateFileW(u"C:\\shared.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenError(u"C:\\SHARED.TXT", GENERIC_WRITE, kShareAll, OPEN_EXISTING, 0),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // This open fails even though it only reads: it does not share reading, and the reader already
  // reads.
  EXPECT_EQ(OpenError(u"C:\\shared.txt", GENERIC_READ, FILE_SHARE_WRITE, OPEN_EXISTING, 0),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // What the engine's queries use: attribute-only opens ignore sharing.
  EXPECT_EQ(OpenError(u"C:\\shared.txt", FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                      FILE_FLAG_NO_BUFFERING),
            0u);
  // A file with an open handle that does not share delete cannot be deleted.
  EXPECT_FALSE(DeleteFileW(u"C:\\shared.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(reader);
  // A stream of its own is shared on its own.
  ASSERT_TRUE(WriteWhole(u"C:\\shared.txt:s", "s"));
  // A handle on a named stream that shares nothing blocks other opens of that stream but not of
  // the file's main content.
  HANDLE stream = CreateFileW(u"C:\\shared.txt:s", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(stream, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenError(u"C:\\shared.txt", GENERIC_READ, 0, OPEN_EXISTING, 0), 0u);
  EXPECT_FALSE(DeleteFileW(u"C:\\shared.txt:s"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Deleting the whole file would take the held stream with it, so it fails until the stream
  // handle is closed.
  EXPECT_FALSE(DeleteFileW(u"C:\\shared.txt"));  // the file is in use through its stream
  CloseHandle(stream);
  EXPECT_TRUE(DeleteFileW(u"C:\\shared.txt"));

  // The third argument makes the file read-only as it is created.
  ASSERT_TRUE(WriteWhole(u"C:\\readonly.txt", "ro", FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(GetFileAttributesW(u"C:\\readonly.txt") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_FALSE(DeleteFileW(u"C:\\readonly.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OpenError(u"C:\\readonly.txt", GENERIC_WRITE, kShareAll, OPEN_EXISTING, 0),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadWhole(u"C:\\readonly.txt"), "ro");
  // CREATE_NEW reports that the name exists before any access check on the read-only file.
  EXPECT_EQ(OpenError(u"C:\\readonly.txt", GENERIC_READ, kShareAll, CREATE_NEW, 0),
            static_cast<DWORD>(ERROR_FILE_EXISTS));
}

// A path whose folders were walked before is answered through them again
// without the walk from the root: every answer must be the walk's, the
// files of those folders, a name missing there, a folder part that ends on
// a file, other spellings, and $Extend's rule for what lies under it.
TEST_F(NtfsDrive, PathsAnswerAlikeThroughFoldersMetBefore) {
  // The volume stays mounted while a handle holds it, as through a run.
  HANDLE volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  // This handle keeps C: mounted across all three rounds, so whatever was learned about folders in
  // one round can carry into the next.
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\kept", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\kept\\deeper", nullptr));
  ASSERT_TRUE(WriteWhole(u"C:\\kept\\deeper\\f.txt", "deep"));
  ASSERT_TRUE(WriteWhole(u"C:\\kept\\plain.txt", "plain"));
  struct Case {
    const char16_t* path;
    DWORD access, error;
  } cases[] = {
      {u"C:\\kept\\deeper\\f.txt", GENERIC_READ, 0},
      {u"C:\\KEPT\\Deeper\\F.TXT", GENERIC_READ, 0},
      {u"C:\\kept\\deeper\\missing.txt", GENERIC_READ, ERROR_FILE_NOT_FOUND},
      {u"C:\\kept\\plain.txt\\x", GENERIC_READ, ERROR_PATH_NOT_FOUND},
      {u"C:\\kept\\nowhere\\x", GENERIC_READ, ERROR_PATH_NOT_FOUND},
      {u"C:\\$Extend\\$Quota", GENERIC_WRITE, ERROR_ACCESS_DENIED},
  };
  // Three rounds: the first walks from the root, the later ones may be answered through folders
  // met before, and every round must give the same errors.
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(OpenError(c.path, c.access, kShareAll, OPEN_EXISTING, 0), c.error)
          << Narrow(c.path) << ", round " << round;
    }
    // $Extend keeps refusing new children in every round, not only when the path is walked from
    // the root.
    EXPECT_FALSE(WriteWhole(u"C:\\$Extend\\planted", "x")) << "round " << round;
  }
  EXPECT_EQ(ReadWhole(u"C:\\kept\\deeper\\f.txt"), "deep");
  // Names made in such folders are found there, and so are the old ones.
  ASSERT_TRUE(WriteWhole(u"C:\\kept\\deeper\\g.txt", "new"));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\kept\\deeper\\sub", nullptr));
  ASSERT_TRUE(WriteWhole(u"C:\\kept\\deeper\\sub\\h.txt", "sub"));
  EXPECT_EQ(ReadWhole(u"C:\\kept\\deeper\\g.txt"), "new");
  EXPECT_EQ(ReadWhole(u"C:\\kept\\deeper\\sub\\h.txt"), "sub");
  EXPECT_EQ(ReadWhole(u"C:\\kept\\deeper\\f.txt"), "deep");
  EXPECT_EQ(ReadWhole(u"C:\\kept\\plain.txt"), "plain");
  CloseHandle(volume);
}

// The Data folder gets a subfolder, a file in upper case and one in lower case, and the root gets
// one file, so the patterns below test filtering, case and the "." and ".." entries.
TEST_F(NtfsDrive, ListsAsWindowsDoes) {
  ASSERT_TRUE(CreateDirectoryW(u"D:\\Data", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"D:\\Data\\Sub", nullptr));
  ASSERT_TRUE(WriteWhole(u"D:\\Data\\Report.TXT", "report"));
  ASSERT_TRUE(WriteWhole(u"D:\\Data\\b.log", "bb"));
  ASSERT_TRUE(WriteWhole(u"D:\\top.txt", "t"));
  struct Case {
    const char16_t* pattern;
    Names names;
  } cases[] = {
      {u"D:\\", {"!2"}},
      {u"D:\\*", {"Data", "top.txt"}},  // no metadata, no "." or ".." in the root
      {u"D:\\Data\\*", {".", "..", "b.log", "Report.TXT", "Sub"}},
      {u"D:\\Data\\*.txt", {"Report.TXT"}},
      {u"D:\\data", {"Data"}},
      {u"D:\\$MFT", {"$MFT"}},  // hidden from the listing, found by name
      {u"D:\\Data\\Sub\\*", {".", ".."}},
      {u"D:\\Data\\*.none", {"!2"}},
      {u"D:\\Missing\\*", {"!3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindNames(c.pattern), c.names) << Narrow(c.pattern);
  WIN32_FIND_DATAW data;
  // The first entry of a non-root folder listing is ".", which carries the directory attribute.
  HANDLE h = FindFirstFileW(u"D:\\Data\\*", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);  // "."
  FindClose(h);
  h = FindFirstFileW(u"D:\\Data\\Report.txt", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 6 is the length of "report", found through a name in other case.
  EXPECT_EQ(data.nFileSizeLow, 6u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);
}

TEST_F(NtfsDrive, VolumeNamesAndFacts) {
  EXPECT_EQ(GetDriveTypeW(u"C:\\"), DRIVE_FIXED);
  // The Q: folder drive reports as a remote drive, not a fixed one.
  EXPECT_EQ(GetDriveTypeW(u"Q:\\"), DRIVE_REMOTE);
  WCHAR guid_path[64];
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(u"C:\\", guid_path, 64));
  const std::u16string c_name = guid_path;
  // "\\?\Volume{" is 11 characters, a GUID 36, then "}" and "\", so 11 + 36 + 1 + 1 = 49.
  ASSERT_EQ(c_name.size(), 49u);
  EXPECT_EQ(Narrow(c_name.substr(0, 11)), "\\\\?\\Volume{");
  // A buffer of exactly 49 has no room left for the terminator.
  EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(u"C:\\", guid_path, 49));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(u"D:\\", guid_path, 64));
  EXPECT_NE(std::u16string(guid_path), c_name);
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(u"C:\\", guid_path, 64));
  EXPECT_EQ(std::u16string(guid_path), c_name);  // stable
  // Files are reached through the GUID path as through the letter.
  ASSERT_TRUE(WriteWhole(u"C:\\by-guid.txt", "guid"));
  // The GUID path already ends in a backslash, so the file name is appended as it is, in other
  // case.
  EXPECT_EQ(ReadWhole(c_name + u"BY-GUID.TXT"), "guid");
  // GetVolumePathNameW maps a path under the GUID name back to the drive letter's root.
  ASSERT_TRUE(GetVolumePathNameW((c_name + u"by-guid.txt").c_str(), guid_path, 64));
  EXPECT_EQ(Narrow(guid_path), "C:\\");
  EXPECT_TRUE(DeleteFileW(u"C:\\by-guid.txt"));
  EXPECT_EQ(OpenError(u"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}", GENERIC_READ,
                      kShareAll, OPEN_EXISTING, 0),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  WCHAR label[32], fs[16];
  DWORD serial = 0, max_component = 0, flags = 0;
  ASSERT_TRUE(GetVolumeInformationW(u"C:\\", label, 32, &serial, &max_component, &flags, fs, 16));
  EXPECT_EQ(Narrow(label), "System");
  EXPECT_EQ(Narrow(fs), "NTFS");
  // The serial is the low 4 bytes of the 8-byte field at offset 0x48 of C:'s boot sector.
  EXPECT_EQ(serial, static_cast<DWORD>(BootField(0x48, 4)));
  EXPECT_EQ(max_component, 255u);
  EXPECT_NE(flags & FILE_NAMED_STREAMS, 0u);
  EXPECT_TRUE(GetVolumeInformationW(c_name.c_str(), label, 32, nullptr, nullptr, nullptr, nullptr, 0));
  // A bare "C:" without the backslash is not accepted as a root.
  EXPECT_FALSE(GetVolumeInformationW(u"C:", label, 32, nullptr, nullptr, nullptr, nullptr, 0));

  // The total is exactly the clusters the boot sector counts times their size.
  const uint64_t sector = BootField(0x0B, 2), per_cluster = BootField(0x0D, 1);
  // For 16 MiB the count at 0x28 is 32767 sectors; with 8 sectors per cluster that is 4095 whole
  // clusters, the last partial cluster being dropped, so the total is 4095 * 8 * 512 = 16773120
  // bytes.
  const uint64_t clusters = BootField(0x28, 8) / per_cluster;
  ULARGE_INTEGER available, total, free_bytes;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &available, &total, &free_bytes));
  EXPECT_EQ(total.QuadPart, clusters * per_cluster * sector);
  EXPECT_GT(free_bytes.QuadPart, 0u);
  // Free space follows what is written.
  ASSERT_TRUE(WriteWhole(u"C:\\space.bin", PatternText(1 << 20, 5)));
  ULARGE_INTEGER after;
  // Any path on the volume can be asked; the null outputs are not filled in.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\space.bin", nullptr, nullptr, &after));
  // After 1 MiB is written, free space has dropped by at least that much.
  EXPECT_LE(after.QuadPart + (1 << 20), free_bytes.QuadPart);
  ASSERT_TRUE(DeleteFileW(u"C:\\space.bin"));

  WCHAR root[8];
  // Eight characters are enough for "C:\" and its terminator.
  ASSERT_TRUE(GetVolumePathNameW(u"C:\\Folder\\deeper\\file", root, 8));
  EXPECT_EQ(Narrow(root), "C:\\");
}

TEST_F(NtfsDrive, VolumeHandlesReadRawSectors) {
  WCHAR guid_path[64];
  ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(u"C:\\", guid_path, 64));
  std::u16string volume_name = guid_path;
  // With the trailing backslash the GUID path names the root directory.
  EXPECT_EQ(OpenError(volume_name, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS), 0u);
  // Without the trailing backslash the same name is the volume device, whose reads are raw
  // sectors.
  volume_name.pop_back();
  HANDLE volume = CreateFileW(volume_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  std::vector<char> buffer(8192 + 1);
  // The buffer starts one byte past the vector's start, so the reads are checked with a misaligned
  // address.
  char* unaligned = buffer.data() + 1;  // no alignment is asked of the buffer
  DWORD done = 0;
  ASSERT_TRUE(ReadFile(volume, unaligned, 512, &done, nullptr));
  ASSERT_EQ(done, 512u);
  // Sector 0 read through the volume must match the bytes copied from the image file during setup.
  EXPECT_EQ(std::string(unaligned, 512), boot_);

  // Offsets and lengths are whole sectors.
  OVERLAPPED at = {};
  // 100 is not a multiple of 512, so the read is refused; 700 is likewise not a whole number of
  // sectors.
  at.Offset = 100;
  EXPECT_FALSE(ReadFile(volume, unaligned, 512, &done, &at));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(ReadFile(volume, unaligned, 700, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A file's clusters, read raw, hold what was written through the file.
  const std::string content = PatternText(64 * 1024, 9);
  // 64 KiB is 16 clusters of 4096 bytes.
  ASSERT_TRUE(WriteWhole(u"C:\\raw.bin", content));
  HANDLE file = CreateFileW(u"C:\\raw.bin", FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  STARTING_VCN_INPUT_BUFFER start = {};
  std::vector<uint8_t> answer(16016);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &start, sizeof start,
                              answer.data(), static_cast<DWORD>(answer.size()), &returned, nullptr));
  CloseHandle(file);
  const auto* runs = reinterpret_cast<const RETRIEVAL_POINTERS_BUFFER*>(answer.data());
  std::string raw;
  // Each extent covers the clusters from the previous NextVcn up to its own NextVcn, starting at
  // cluster Lcn on the volume; for one extent from VCN 0 to 16 that is 16 * 4096 = 65536 bytes
  // read at Lcn * 4096.
  int64_t vcn = runs->StartingVcn.QuadPart;
  for (DWORD i = 0; i < runs->ExtentCount; ++i) {
    const int64_t count = runs->Extents[i].NextVcn.QuadPart - vcn;
    std::vector<char> clusters(static_cast<size_t>(count) * 4096);
    LARGE_INTEGER offset;
    offset.QuadPart = runs->Extents[i].Lcn.QuadPart * 4096;
    ASSERT_TRUE(SetFilePointerEx(volume, offset, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(volume, clusters.data(), static_cast<DWORD>(clusters.size()), &done, nullptr));
    ASSERT_EQ(done, clusters.size());
    raw.append(clusters.data(), clusters.size());
    vcn = runs->Extents[i].NextVcn.QuadPart;
  }
  // Only the content's length is compared, since whole clusters are read.
  EXPECT_EQ(raw.substr(0, content.size()), content);

  // The end of the device: the backup boot sector is the last one, then nothing.
  LARGE_INTEGER from_end{}, size;
  ASSERT_TRUE(SetFilePointerEx(volume, from_end, &size, FILE_END));
  // The device is one sector longer than the boot sector's count: 32768 sectors for 16 MiB against
  // a count of 32767.
  EXPECT_EQ(static_cast<uint64_t>(size.QuadPart), (BootField(0x28, 8) + 1) * 512);
  LARGE_INTEGER last;
  last.QuadPart = size.QuadPart - 512;
  ASSERT_TRUE(SetFilePointerEx(volume, last, nullptr, FILE_BEGIN));
  // 1024 bytes are asked for from the last sector, but only its 512 remain.
  ASSERT_TRUE(ReadFile(volume, unaligned, 1024, &done, nullptr));
  EXPECT_EQ(done, 512u);  // short at the end
  // The backup copy carries the boot sector's 8-byte name at offset 3.
  EXPECT_EQ(std::string(unaligned + 3, 8), "NTFS    ");
  // At the end of the device the read succeeds with zero bytes rather than failing.
  ASSERT_TRUE(ReadFile(volume, unaligned, 512, &done, nullptr));
  EXPECT_EQ(done, 0u);
  // The volume was opened for reading only, so writing is refused.
  EXPECT_FALSE(WriteFile(volume, unaligned, 512, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(volume);
  ASSERT_TRUE(DeleteFileW(u"C:\\raw.bin"));
}

TEST_F(NtfsDrive, PhysicalDrivesFollowTheNtfsDrives) {
  // The two NTFS images take PhysicalDrive0 and PhysicalDrive1; the Q: folder gets none, so
  // PhysicalDrive2 is not found.
  EXPECT_EQ(OpenError(u"\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0),
            0u);
  EXPECT_EQ(OpenError(u"\\\\.\\PhysicalDrive1", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0), 0u);
  EXPECT_EQ(OpenError(u"\\\\.\\PhysicalDrive2", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  for (const char16_t* name : {u"\\\\.\\C:", u"\\\\.\\D:"}) {
    HANDLE volume = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    STORAGE_DEVICE_NUMBER number = {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                sizeof number, &returned, nullptr));
    // In "\\.\C:" the letter is character 4, after the two backslashes, the dot and one more
    // backslash; C: is drive 0 and D: drive 1.
    EXPECT_EQ(number.DeviceNumber, name[4] == u'C' ? 0u : 1u);
    CloseHandle(volume);
  }
}

}  // namespace
