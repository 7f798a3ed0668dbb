// errno to Win32 error codes for the file calls.

#include "files/file_errno.h"

#include <cerrno>

#include "win/errors.h"

namespace quarn {

DWORD Win32ErrorFromErrno(int error_number) {
  // Several causes collapse into one code. EACCES, EPERM, EISDIR and EROFS all become
  // ERROR_ACCESS_DENIED, so a write on a read-only mount looks like a refused permission.
  switch (error_number) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY: return ERROR_BUSY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    // A file grown past its size limit is reported like ENOSPC, as a full disk.
    case EFBIG: return ERROR_DISK_FULL;
    case EIO: return ERROR_READ_FAULT;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    // A symbolic-link loop is reported as an unreachable path.
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace quarn
