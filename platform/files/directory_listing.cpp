// The listing of a folder held open by a handle, for NtQueryDirectoryFile:
// the same listing FindFirstFileW takes of a folder.

#include "files/drive_fs.h"
#include "files/file_core.h"
#include "files/path_parse.h"
#include "win/errors.h"

namespace quarn {

bool ListOpenDirectory(const FileObject& directory, std::vector<EntryInfo>* entries,
                       DWORD* error) {
  if (!directory.is_directory()) {
    *error = ERROR_DIRECTORY;
    return false;
  }
  Win32Path path;
  Drive drive;
  if (!ParseWin32Path(directory.path(), false, &path, error) ||
      !FindPathDrive(&path, &drive, error))
    return false;
  std::unique_ptr<DriveFs> fs = OpenDriveFs(drive, error);
  if (!fs) return false;
  path.trailing_separator = false;
  return fs->List(path, entries, error);
}

}  // namespace quarn
