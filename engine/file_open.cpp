#include "file_open.h"

#include "disk_busy.h"
#include "engine_io.h"
#include "record_path.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens an existing path shared for everything; nullptr when it does not open.
HANDLE OpenOrNull(const WCHAR* path, DWORD access, DWORD flags) {
  if (path == nullptr) return nullptr;
  return Io().open(path, access, kShareAll, flags);
}

}  // namespace

// A file opens for its attributes; a folder only for reading with backup
// semantics, and the first form refuses a folder with ERROR_ACCESS_DENIED.
// Only that refusal tries the second form: any other failure (a drive in
// use, a volume that is no NTFS) would only fail again and be reported twice.
INT32 IsPathAccessible(const WCHAR* path) {
  HANDLE handle = OpenOrNull(path, FILE_READ_ATTRIBUTES, FILE_FLAG_NO_BUFFERING);
  if (handle == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    handle = OpenOrNull(path, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
  }
  if (handle == nullptr) return 0;
  Io().close(handle);
  return 1;
}

void CloseRecordHandle(HANDLE handle, const DefragJob* job) {
  if (handle == nullptr) return;
  if (job == nullptr || job->policy.flushBeforeClose == 1) Io().flush(handle);
  Io().close(handle);
}

HANDLE OpenRecordForMove(const FileRecord* record, DefragJob* job) {
  if (record == nullptr) return nullptr;
  WaitWhileDiskBusy(job);
  const WCHAR* path = RecordPathText(record);
  if (record->isDirectory == 1) return OpenOrNull(path, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
  return OpenOrNull(path, FILE_READ_ATTRIBUTES, FILE_FLAG_NO_BUFFERING);
}

HANDLE OpenFileForQuery(const WCHAR* path, DefragJob* job) {
  WaitWhileDiskBusy(job);
  return OpenOrNull(path, FILE_READ_ATTRIBUTES, FILE_FLAG_NO_BUFFERING);
}
