// FindFirstFileW, FindNextFileW and FindClose: a listing taken when the
// search starts, handed out one entry at a time.

#include <algorithm>
#include <cstring>
#include <mutex>

#include "files/drive_fs.h"
#include "sync/kernel_object.h"
#include "win/errors.h"
#include "win/files.h"

namespace {

// Holds the entries found when the search started, plus a cursor into them. lock_ serializes Next,
// so two threads calling FindNextFileW on one handle each get a different entry.
class FindObject : public quarn::KernelObject {
 public:
  explicit FindObject(std::vector<quarn::EntryInfo> entries) : entries_(std::move(entries)) {}
  // The next entry; false when all were given.
  bool Next(quarn::EntryInfo* entry) {
    std::lock_guard<std::mutex> guard(lock_);
    // next_ only grows. Once it reaches the end, every later call returns false, so a finished
    // search stays finished.
    if (next_ >= entries_.size()) return false;
    *entry = entries_[next_++];
    return true;
  }

 private:
  std::mutex lock_;
  std::vector<quarn::EntryInfo> entries_;
  size_t next_ = 0;
};

// Zeroes the whole record first, so fields not set here are zero. The name copy takes at most
// MAX_PATH - 1 units, so the last unit of cFileName always stays zero and ends the name; a longer
// name is cut, not refused.
void Fill(const quarn::EntryInfo& entry, LPWIN32_FIND_DATAW data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = entry.attributes;
  data->ftCreationTime = entry.creation;
  data->ftLastAccessTime = entry.last_access;
  data->ftLastWriteTime = entry.last_write;
  // The 64-bit size is split into two DWORDs; for example, size 0x100000005 gives high 1 and low
  // 5.
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size);
  const size_t length = std::min<size_t>(entry.name.size(), MAX_PATH - 1);
  std::memcpy(data->cFileName, entry.name.data(), length * sizeof(WCHAR));
}

// Only the last component is tested; wildcards in earlier names are refused by the parser.
bool HasWildcards(const std::u16string& name) {
  return name.find_first_of(u"*?") != std::u16string::npos;
}

}  // namespace

// A pattern is a folder and a last name: with wildcards, the folder's
// entries that match; without, the one entry it names. A drive root alone
// ("C:\") is no pattern.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  quarn::Win32Path path;
  quarn::Drive drive;
  DWORD error = ERROR_SUCCESS;
  // Each `(condition && (error = code))` term sets the error and stops the chain only when its
  // condition holds, because every code assigned is nonzero. Volume and device paths are refused,
  // "C:\" (no components) and any trailing separator give ERROR_FILE_NOT_FOUND, and a stream part
  // is refused.
  if (!quarn::ParseWin32Path(lpFileName, true, &path, &error) ||
      (path.kind != quarn::PathKind::file && (error = ERROR_INVALID_NAME)) ||
      ((path.components.empty() || path.trailing_separator) && (error = ERROR_FILE_NOT_FOUND)) ||
      (path.has_stream && (error = ERROR_INVALID_NAME)) ||
      !quarn::FindPathDrive(&path, &drive, &error)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<quarn::DriveFs> fs = quarn::OpenDriveFs(drive, &error);
  if (!fs) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<quarn::EntryInfo> found;
  // back() is valid here: an empty component list was refused above.
  const std::u16string pattern = path.components.back();
  if (HasWildcards(pattern)) {
    // The path without its last name is the folder to list; no components left means the drive's
    // root.
    quarn::Win32Path folder = path;
    folder.components.pop_back();
    std::vector<quarn::EntryInfo> entries;
    if (!fs->List(folder, &entries, &error)) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    // Listing order is kept. Whatever List yields is matched, so entries such as "." and ".." stay
    // when the pattern matches them.
    for (quarn::EntryInfo& entry : entries)
      if (quarn::MatchesWildcard(pattern, entry.name)) found.push_back(std::move(entry));
  } else {
    quarn::EntryInfo entry;
    if (!fs->Stat(path, &entry, &error)) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    found.push_back(std::move(entry));
  }
  // Only the wildcard branch can get here, since a successful Stat always adds one entry.
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FindObject>(std::move(found));
  quarn::EntryInfo first;
  // The first entry is taken before the handle is published, so FindNextFileW starts at the
  // second. This cannot fail because found is not empty.
  search->Next(&first);
  HANDLE handle = quarn::InsertHandle(search);
  if (!handle) return INVALID_HANDLE_VALUE;
  Fill(first, lpFindFileData);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  // A handle that is no FindObject gives FALSE, and no error is set by this code.
  std::shared_ptr<FindObject> search = quarn::LookupHandleAs<FindObject>(hFindFile);
  if (!search) return FALSE;
  quarn::EntryInfo entry;
  if (!search->Next(&entry)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(entry, lpFindFileData);
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  // Looking the handle up first makes FindClose refuse a handle of another kind instead of
  // removing it.
  if (!quarn::LookupHandleAs<FindObject>(hFindFile)) return FALSE;
  return quarn::RemoveHandle(hFindFile) ? TRUE : FALSE;
}
