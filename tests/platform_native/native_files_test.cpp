// The native file calls against the Win32 calls on one built NTFS image:
// the same opens, bytes, listings, attributes and control-code answers, with
// the NT status codes the boot-time program tests.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "built_drive.h"
#include "ntnative.h"
#include "windows.h"

namespace {

// Every open shares read, write and delete, so a Win32 handle and a native handle on the same file
// in one test do not refuse each other over sharing.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The non-directory demand is what makes opening the root with these options fail with
// STATUS_FILE_IS_A_DIRECTORY in the open cases.
constexpr ULONG kFileOptions = FILE_NON_DIRECTORY_FILE | FILE_NO_INTERMEDIATE_BUFFERING;
// Listing options demand a directory and synchronous I/O, so NtQueryDirectoryFile hands back its
// entries in the call. On a plain file the directory demand gives STATUS_NOT_A_DIRECTORY.
constexpr ULONG kListOptions =
    FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
const char16_t kFile[] = u"C:\\Fragmented\\frag00000.dat";

// Object attributes over a name that lives as long as the object.
struct NtName {
  // RtlInitUnicodeString points counted at text's own buffer, which works because the body runs
  // after text is built. For the same reason an NtName must not be copied or moved once made, or
  // counted would still point at the source's storage.
  explicit NtName(std::u16string name, ULONG attributes = 0) : text(std::move(name)) {
    RtlInitUnicodeString(&counted, text.c_str());
    InitializeObjectAttributes(&object, &counted, attributes, nullptr, nullptr);
  }
  std::u16string text;
  UNICODE_STRING counted{};
  OBJECT_ATTRIBUTES object{};
};

// Every open goes through NtCreateFile with all sharing and no extended attributes. The handle is
// cleared first, so unless the call stores one the caller sees nullptr and closes nothing. With
// the default FILE_OPEN a missing name fails rather than being created.
NTSTATUS Open(const std::u16string& name, ACCESS_MASK access, ULONG options, HANDLE* handle,
              ULONG attributes = 0, ULONG disposition = FILE_OPEN) {
  NtName object(name, attributes);
  IO_STATUS_BLOCK status{};
  *handle = nullptr;
  return NtCreateFile(handle, access, &object.object, &status, nullptr, 0, kShareAll, disposition,
                      options, nullptr, 0);
}

// Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII names used as trace
// labels here.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

using NativeFiles = quarn_test::BuiltDriveSuite<31>;

// Each open of the boot-time program, and the Win32 open of the same thing
// failing with the error the status stands for.
TEST_F(NativeFiles, OpensAnswerTheStatusesOfTheWin32Opens) {
  // One native open: the name, access, create options, object attribute flags, and the status
  // NtCreateFile must return.
  struct Case {
    std::u16string name;
    ACCESS_MASK access;
    ULONG options;
    ULONG attributes;
    NTSTATUS expected;
  };
  // The test file as a native name, so stream suffixes can be appended to it below.
  const std::u16string file = std::u16string(u"\\??\\") + kFile;
  // Each pair of cases differs in one respect. A folder is refused as a file and a file as a
  // folder. An absent stream (":missing") is not found, but the default data stream ("::$DATA")
  // opens. A missing leaf gives NAME_NOT_FOUND and a missing parent PATH_NOT_FOUND. "C:Fragmented"
  // with no backslash is an invalid name. The lowercase \dosdevices prefix resolves only with
  // OBJ_CASE_INSENSITIVE.
  const Case cases[] = {
      {u"\\??\\C:", FILE_GENERIC_READ, 0, 0, STATUS_SUCCESS},
      {u"\\??\\C:\\", SYNCHRONIZE | FILE_READ_ATTRIBUTES, kFileOptions, 0,
       STATUS_FILE_IS_A_DIRECTORY},
      {u"\\??\\C:\\", GENERIC_READ | SYNCHRONIZE, FILE_OPEN_FOR_BACKUP_INTENT, 0, STATUS_SUCCESS},
      {u"\\??\\C:\\Fragmented", SYNCHRONIZE | FILE_LIST_DIRECTORY, kListOptions, 0,
       STATUS_SUCCESS},
      {file, SYNCHRONIZE | FILE_READ_ATTRIBUTES, kFileOptions, 0, STATUS_SUCCESS},
      {file, SYNCHRONIZE | FILE_LIST_DIRECTORY, kListOptions, 0, STATUS_NOT_A_DIRECTORY},
      {file + u":missing", SYNCHRONIZE | FILE_READ_ATTRIBUTES, kFileOptions, 0,
       STATUS_OBJECT_NAME_NOT_FOUND},
      {file + u"::$DATA", SYNCHRONIZE | FILE_READ_ATTRIBUTES, kFileOptions, 0, STATUS_SUCCESS},
      {u"\\??\\C:\\no such file", SYNCHRONIZE | FILE_READ_ATTRIBUTES, kFileOptions, 0,
       STATUS_OBJECT_NAME_NOT_FOUND},
      {u"\\??\\C:\\no such folder\\x", SYNCHRONIZE | FILE_READ_ATTRIBUTES, kFileOptions, 0,
       STATUS_OBJECT_PATH_NOT_FOUND},
      {u"\\??\\C:Fragmented", SYNCHRONIZE, 0, 0, STATUS_OBJECT_NAME_INVALID},
      {u"\\dosdevices\\C:", FILE_GENERIC_READ, 0, 0, STATUS_OBJECT_NAME_INVALID},
      {u"\\dosdevices\\C:", FILE_GENERIC_READ, 0, OBJ_CASE_INSENSITIVE, STATUS_SUCCESS},
  };
  for (const Case& c : cases) {
    // Labels any failure inside this pass with the name being opened.
    SCOPED_TRACE(Narrow(c.name));
    HANDLE handle = nullptr;
    EXPECT_EQ(Open(c.name, c.access, c.options, &handle, c.attributes), c.expected);
    // Only a successful open leaves a handle. Closing it must itself succeed, and keeps handles
    // from carrying into later cases.
    if (handle != nullptr) {
      EXPECT_EQ(NtClose(handle), STATUS_SUCCESS);
    }
  }
  // The Win32 side refuses the same missing names with the same errors.
  const std::pair<const char16_t*, NTSTATUS> win32[] = {
      {u"C:\\no such file", STATUS_OBJECT_NAME_NOT_FOUND},
      {u"C:\\no such folder\\x", STATUS_OBJECT_PATH_NOT_FOUND},
  };
  // The last error must be exactly the DOS translation of the native status, so both sides agree
  // through one mapping.
  for (const auto& [name, status] : win32) {
    EXPECT_EQ(CreateFileW(name, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), RtlNtStatusToDosError(status));
  }
  // A made-up handle value must be refused with STATUS_INVALID_HANDLE rather than closed.
  EXPECT_EQ(NtClose(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FF0))),
            STATUS_INVALID_HANDLE);
}

TEST_F(NativeFiles, ReadsGiveTheBytesOfReadFile) {
  // The Win32 read of the whole file is the reference the native read is compared against.
  HANDLE win32 = CreateFileW(kFile, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(win32, INVALID_HANDLE_VALUE);
  LARGE_INTEGER from_start{}, size;
  // Seeking zero bytes from the end returns the file's size in size. The next line rewinds so
  // ReadFile starts at byte 0.
  ASSERT_TRUE(SetFilePointerEx(win32, from_start, &size, FILE_END));
  ASSERT_TRUE(SetFilePointerEx(win32, from_start, nullptr, FILE_BEGIN));
  std::vector<char> expected(static_cast<size_t>(size.QuadPart));
  DWORD done = 0;
  ASSERT_TRUE(ReadFile(win32, expected.data(), static_cast<DWORD>(expected.size()), &done, nullptr));
  CloseHandle(win32);

  HANDLE native = nullptr;
  // No event or APC is given; the read's offset is passed explicitly in at, starting at 0.
  ASSERT_EQ(Open(std::u16string(u"\\??\\") + kFile, GENERIC_READ | SYNCHRONIZE, 0, &native),
            STATUS_SUCCESS);
  std::vector<char> got(expected.size());
  IO_STATUS_BLOCK status{};
  LARGE_INTEGER at{};
  EXPECT_EQ(NtReadFile(native, nullptr, nullptr, nullptr, &status, got.data(),
                       static_cast<ULONG>(got.size()), &at, nullptr),
            STATUS_SUCCESS);
  // The status block must repeat the result and count every byte of the file as transferred.
  EXPECT_EQ(status.Status, STATUS_SUCCESS);
  EXPECT_EQ(status.Information, got.size());
  EXPECT_EQ(got, expected);
  // Two bytes at the end are no character: the end of the file.
  WCHAR unit = 0;
  // An offset equal to the size lies just past the last byte, so even a 2-byte read finds nothing.
  at.QuadPart = size.QuadPart;
  EXPECT_EQ(NtReadFile(native, nullptr, nullptr, nullptr, &status, &unit, 2, &at, nullptr),
            STATUS_END_OF_FILE);
  EXPECT_EQ(status.Information, 0u);
  // This mapping is what the Win32 side reports as ERROR_HANDLE_EOF at the end of a file.
  EXPECT_EQ(RtlNtStatusToDosError(STATUS_END_OF_FILE), static_cast<ULONG>(ERROR_HANDLE_EOF));
  FILE_STANDARD_INFORMATION standard{};
  EXPECT_EQ(NtQueryInformationFile(native, &status, &standard, sizeof standard,
                                   FileStandardInformation),
            STATUS_SUCCESS);
  EXPECT_EQ(standard.EndOfFile.QuadPart, size.QuadPart);
  // Four bytes cannot hold FILE_STANDARD_INFORMATION, so the query is refused whole with
  // STATUS_INFO_LENGTH_MISMATCH rather than filled partly.
  EXPECT_EQ(NtQueryInformationFile(native, &status, &standard, 4, FileStandardInformation),
            STATUS_INFO_LENGTH_MISMATCH);
  NtClose(native);
}

// The control codes come from the same code as DeviceIoControl's: the same
// bytes, and ERROR_MORE_DATA as STATUS_BUFFER_OVERFLOW (234 back again).
TEST_F(NativeFiles, ControlCodesAnswerAsDeviceIoControl) {
  HANDLE win32 = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(win32, INVALID_HANDLE_VALUE);
  HANDLE native = nullptr;
  ASSERT_EQ(Open(u"\\??\\C:", FILE_GENERIC_READ, 0, &native), STATUS_SUCCESS);

  LONGLONG start = 0;
  // A VOLUME_BITMAP_BUFFER head is two 8-byte fields, so 24 bytes leave 8 bytes of bitmap, enough
  // for 64 clusters. Both calls are expected to report more data, so the volume has more clusters
  // than that.
  unsigned char expected[24] = {}, got[24] = {};
  DWORD returned = 0;
  // DeviceIoControl fails with ERROR_MORE_DATA even though it filled what fit.
  EXPECT_FALSE(DeviceIoControl(win32, FSCTL_GET_VOLUME_BITMAP, &start, sizeof start, expected,
                               sizeof expected, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  IO_STATUS_BLOCK status{};
  const NTSTATUS answer = NtFsControlFile(native, nullptr, nullptr, nullptr, &status,
                                          FSCTL_GET_VOLUME_BITMAP, &start, sizeof start, got,
                                          sizeof got);
  // The native call gives the warning STATUS_BUFFER_OVERFLOW for the same partial answer. The byte
  // count must equal DeviceIoControl's, and the memcmp compares the partial bitmaps.
  EXPECT_EQ(answer, STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(RtlNtStatusToDosError(answer), 234u);
  EXPECT_EQ(status.Information, returned);
  EXPECT_EQ(std::memcmp(expected, got, sizeof got), 0);

  NTFS_VOLUME_DATA_BUFFER data_win32{}, data_native{};
  ASSERT_TRUE(DeviceIoControl(win32, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data_win32,
                              sizeof data_win32, &returned, nullptr));
  EXPECT_EQ(NtFsControlFile(native, nullptr, nullptr, nullptr, &status, FSCTL_GET_NTFS_VOLUME_DATA,
                            nullptr, 0, &data_native, sizeof data_native),
            STATUS_SUCCESS);
  // The whole NTFS volume data structure must match byte for byte, including any fields filled
  // with zeros.
  EXPECT_EQ(std::memcmp(&data_win32, &data_native, sizeof data_native), 0);

  // The volume's size as the boot-time program measures it.
  FILE_FS_FULL_SIZE_INFORMATION size{};
  EXPECT_EQ(NtQueryVolumeInformationFile(native, &status, &size, sizeof size,
                                         FileFsFullSizeInformation),
            STATUS_SUCCESS);
  // 32 bytes is the full structure: three 8-byte counts and two 4-byte sizes.
  EXPECT_EQ(status.Information, 32u);
  // The cluster size is bytes per sector times sectors per unit; for example 512 × 8 gives 4096.
  // The cast widens the product before multiplying.
  EXPECT_EQ(static_cast<ULONGLONG>(size.BytesPerSector) * size.SectorsPerAllocationUnit,
            data_win32.BytesPerCluster);
  EXPECT_EQ(size.TotalAllocationUnits.QuadPart, data_win32.TotalClusters.QuadPart);
  ULARGE_INTEGER caller{}, total{}, free_bytes{};
  // The third output is all free bytes, not the caller's share. Divided by the cluster size it
  // gives the free clusters that ActualAvailableAllocationUnits must equal.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &caller, &total, &free_bytes));
  EXPECT_EQ(static_cast<ULONGLONG>(size.ActualAvailableAllocationUnits.QuadPart),
            free_bytes.QuadPart / data_win32.BytesPerCluster);

  // A file's run list, the same bytes both ways.
  HANDLE file_win32 = CreateFileW(kFile, FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  HANDLE file_native = nullptr;
  ASSERT_EQ(Open(std::u16string(u"\\??\\") + kFile, SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                 kFileOptions, &file_native),
            STATUS_SUCCESS);
  // 4096 bytes must hold the whole run list, since both calls are expected to succeed rather than
  // report more data.
  std::vector<unsigned char> runs_win32(4096), runs_native(4096);
  // Retrieval starts at the file's first virtual cluster.
  LONGLONG vcn = 0;
  ASSERT_TRUE(DeviceIoControl(file_win32, FSCTL_GET_RETRIEVAL_POINTERS, &vcn, sizeof vcn,
                              runs_win32.data(), 4096, &returned, nullptr));
  EXPECT_EQ(NtFsControlFile(file_native, nullptr, nullptr, nullptr, &status,
                            FSCTL_GET_RETRIEVAL_POINTERS, &vcn, sizeof vcn, runs_native.data(),
                            4096),
            STATUS_SUCCESS);
  EXPECT_EQ(status.Information, returned);
  // Both vectors start zeroed and receive the same byte count, so the whole 4096 bytes are
  // compared, unused tail included.
  EXPECT_EQ(runs_win32, runs_native);
  CloseHandle(file_win32);
  NtClose(file_native);
  CloseHandle(win32);
  NtClose(native);
}

TEST_F(NativeFiles, ListingsMatchFindFirstFile) {
  std::vector<std::pair<std::u16string, DWORD>> expected;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\Fragmented\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // do-while records the entry FindFirstFileW already returned before asking for the next.
  do expected.emplace_back(data.cFileName, data.dwFileAttributes);
  while (FindNextFileW(find, &data));
  FindClose(find);
  // More than two entries means at least one beyond the . and .. a folder listing can hold, so the
  // comparison covers real files.
  ASSERT_GT(expected.size(), 2u);

  // One entry a call, and then as many as fit: the same names in the same order.
  for (BOOLEAN single : {TRUE, FALSE}) {
    SCOPED_TRACE(single ? "one entry a call" : "many entries a call");
    // Each pass opens a fresh handle, because enumeration on a handle resumes where its last call
    // stopped. A reused handle would start at the end.
    HANDLE folder = nullptr;
    ASSERT_EQ(Open(u"\\??\\C:\\Fragmented", SYNCHRONIZE | FILE_LIST_DIRECTORY, kListOptions,
                   &folder),
              STATUS_SUCCESS);
    std::vector<std::pair<std::u16string, DWORD>> got;
    // The buffer is 8-byte aligned because the entries' 8-byte time and size fields are read in
    // place.
    alignas(8) unsigned char answer[16384];
    IO_STATUS_BLOCK status{};
    NTSTATUS result;
    // RestartScan is FALSE, so each call continues after the previous one. ReturnSingleEntry
    // switches between one entry and as many as fit in 16384 bytes. The loop stops at the first
    // status that is not success.
    while ((result = NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &status, answer,
                                          sizeof answer, FileBothDirectoryInformation, single,
                                          nullptr, FALSE)) == STATUS_SUCCESS) {
      // Entries are chained by NextEntryOffset from the start of the buffer, and zero marks the
      // last one. FileNameLength is in bytes with no terminator, hence the halving to UTF-16
      // units.
      for (size_t at = 0;;) {
        auto* entry = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(answer + at);
        got.emplace_back(std::u16string(entry->FileName, entry->FileNameLength / 2),
                         entry->FileAttributes);
        if (entry->NextEntryOffset == 0) break;
        at += entry->NextEntryOffset;
      }
    }
    // Any other status would also end the loop, so this checks that the listing ended rather than
    // failed.
    EXPECT_EQ(result, STATUS_NO_MORE_FILES);
    EXPECT_EQ(got, expected);
    NtClose(folder);
  }
}

TEST_F(NativeFiles, AttributesMatchGetFileAttributes) {
  for (const std::u16string& path :
       {std::u16string(kFile), std::u16string(u"C:\\Fragmented"), std::u16string(u"C:\\")}) {
    SCOPED_TRACE(Narrow(path));
    // Attributes 0 make this lookup case-sensitive, so the path must be spelled exactly as on
    // disk.
    NtName name(u"\\??\\" + path);
    FILE_BASIC_INFORMATION basic{};
    EXPECT_EQ(NtQueryAttributesFile(&name.object, &basic), STATUS_SUCCESS);
    EXPECT_EQ(basic.FileAttributes, GetFileAttributesW(path.c_str()));
  }
  NtName missing(u"\\??\\C:\\Fragmented\\missing");
  FILE_BASIC_INFORMATION basic{};
  EXPECT_EQ(NtQueryAttributesFile(&missing.object, &basic), STATUS_OBJECT_NAME_NOT_FOUND);

  HANDLE file = nullptr;
  ASSERT_EQ(Open(std::u16string(u"\\??\\") + kFile, SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                 kFileOptions, &file),
            STATUS_SUCCESS);
  FILE_ATTRIBUTE_TAG_INFORMATION tag{};
  IO_STATUS_BLOCK status{};
  EXPECT_EQ(NtQueryInformationFile(file, &status, &tag, sizeof tag, FileAttributeTagInformation),
            STATUS_SUCCESS);
  // Eight bytes: the attributes and the reparse tag, two 4-byte fields.
  EXPECT_EQ(status.Information, 8u);
  EXPECT_EQ(tag.FileAttributes, GetFileAttributesW(kFile));
  NtClose(file);
}

// A list file is deleted as the boot-time program deletes it; Q: is the
// machine's install folder.
TEST_F(NativeFiles, DeletesAsTheWin32Calls) {
  { std::ofstream(drive_->machine.dir() / "install" / "report.txt") << "first second"; }
  // The braces around the stream close it, writing the text, before the Win32 side looks for the
  // file under Q:.
  ASSERT_NE(GetFileAttributesW(u"Q:\\report.txt"), INVALID_FILE_ATTRIBUTES);

  NtName name(u"\\??\\Q:\\report.txt");
  // NtDeleteFile deletes by name without an open handle. Deleting the same name again then fails
  // as not found.
  EXPECT_EQ(NtDeleteFile(&name.object), STATUS_SUCCESS);
  EXPECT_EQ(GetFileAttributesW(u"Q:\\report.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(NtDeleteFile(&name.object), STATUS_OBJECT_NAME_NOT_FOUND);
  // A folder is no file to delete, on either side.
  NtName folder(u"\\??\\C:\\Fragmented");
  // Both sides refuse to delete a folder, and DeleteFileW's last error is the translation of the
  // native status.
  EXPECT_EQ(NtDeleteFile(&folder.object), STATUS_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileW(u"C:\\Fragmented"));
  EXPECT_EQ(GetLastError(), RtlNtStatusToDosError(STATUS_ACCESS_DENIED));
}

}  // namespace
