// Folder listings of the boot-time program, one entry at a time.
//
// The dot entries are told by their whole names: a file whose name merely
// begins with two dots is an entry like any other, not a "." to skip.

#include <cstring>
#include <string>
#include <vector>

#include "boot_program.h"
#include "native_calls.h"

namespace boottime {
namespace {

constexpr ULONG kAnswerBytes = 16384;
constexpr ULONG kLongestFirstName = 600;  // bytes

// Copies a name (of `bytes` bytes) into the record, the dot entries as ".".
void SetName(WIN32_FIND_DATAW* record, const WCHAR* name, ULONG bytes) {
  const size_t units = bytes / sizeof(WCHAR);
  const bool dot = (units == 1 && name[0] == u'.') ||
                   (units == 2 && name[0] == u'.' && name[1] == u'.');
  if (dot) {
    record->cFileName[0] = u'.';
    record->cFileName[1] = 0;
    return;
  }
  const size_t kept = units < MAX_PATH ? units : MAX_PATH - 1;
  std::memcpy(record->cFileName, name, kept * sizeof(WCHAR));
  record->cFileName[kept] = 0;
}

// One entry of the listing into the record; 0 when there is none. With
// longest set, a name of more bytes than that is refused.
INT32 QueryEntry(HANDLE directory, WIN32_FIND_DATAW* record, ULONG longest) {
  std::vector<unsigned char> answer(kAnswerBytes);
  IO_STATUS_BLOCK status{};
  if (NtQueryDirectoryFile(directory, nullptr, nullptr, nullptr, &status, answer.data(),
                           kAnswerBytes, FileBothDirectoryInformation, TRUE, nullptr,
                           FALSE) != STATUS_SUCCESS)
    return 0;
  const auto* entry = reinterpret_cast<const FILE_BOTH_DIR_INFORMATION*>(answer.data());
  if (longest != 0 && entry->FileNameLength > longest) return 0;
  record->dwFileAttributes = entry->FileAttributes;
  SetName(record, entry->FileName, entry->FileNameLength);
  return 1;
}

}  // namespace

HANDLE FindFirstEntry(const WCHAR* path, WIN32_FIND_DATAW* record) {
  HANDLE directory = CreateFileNative(path, SYNCHRONIZE | FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                                      FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT |
                                          FILE_OPEN_FOR_BACKUP_INTENT);
  if (directory != INVALID_HANDLE_VALUE) {
    if (QueryEntry(directory, record, kLongestFirstName) == 1) return directory;
    NtClose(directory);
    return INVALID_HANDLE_VALUE;
  }
  // A file answers for itself, named as a listing of its folder would name it.
  HANDLE file = OpenPathForAttributes(path);
  if (file == nullptr) return INVALID_HANDLE_VALUE;
  FILE_ATTRIBUTE_TAG_INFORMATION tag{};
  IO_STATUS_BLOCK status{};
  if (NtQueryInformationFile(file, &status, &tag, sizeof tag, FileAttributeTagInformation) !=
      STATUS_SUCCESS) {
    NtClose(file);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string whole(path);
  const size_t slash = whole.rfind(u'\\');
  const std::u16string last = slash == std::u16string::npos ? whole : whole.substr(slash + 1);
  record->dwFileAttributes = tag.FileAttributes;
  SetName(record, last.c_str(), static_cast<ULONG>(last.size() * sizeof(WCHAR)));
  return file;
}

INT32 QueryNextDirectoryEntry(HANDLE directory, WIN32_FIND_DATAW* record) {
  return QueryEntry(directory, record, 0);
}

}  // namespace boottime
