// Byte operations of files on folder drives (folder_file.h).

#include "files/folder_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_errno.h"
#include "win/errors.h"

namespace quarn {

FolderFile::FolderFile(std::u16string path, ACCESS_MASK access, DWORD share, DWORD flags, int fd,
                       bool directory, std::unique_ptr<ShareGrant> grant)
    : FileObject(std::move(path), access, share, flags),
      fd_(fd),
      directory_(directory),
      grant_(std::move(grant)) {}

// The descriptor handed over at construction is closed here; grant_ is released afterwards as
// members are destroyed.
FolderFile::~FolderFile() { close(fd_); }

BOOL FolderFile::ReadAt(uint64_t offset, void* buffer, DWORD length, DWORD* done, DWORD* error) {
  *done = 0;
  char* out = static_cast<char*>(buffer);
  // pread may return fewer bytes than asked, so the loop continues from *done, and calls
  // interrupted by a signal are retried.
  while (*done < length) {
    const ssize_t got = pread(fd_, out + *done, length - *done, static_cast<off_t>(offset + *done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = Win32ErrorFromErrno(errno);
      return FALSE;
    }
    // End of file stops the loop with TRUE and *done below length; a read wholly past the end
    // gives 0 bytes.
    if (got == 0) break;
    *done += static_cast<DWORD>(got);
  }
  return TRUE;
}

BOOL FolderFile::WriteAt(uint64_t offset, const void* buffer, DWORD length, DWORD* done,
                         DWORD* error) {
  *done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (*done < length) {
    const ssize_t put = pwrite(fd_, in + *done, length - *done, static_cast<off_t>(offset + *done));
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure (ERROR_WRITE_FAULT) so the loop cannot spin
    // forever.
    if (put <= 0) {
      *error = put < 0 ? Win32ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
      return FALSE;
    }
    *done += static_cast<DWORD>(put);
  }
  return TRUE;
}

BOOL FolderFile::GetSize(uint64_t* size, DWORD* error) {
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    *error = Win32ErrorFromErrno(errno);
    return FALSE;
  }
  *size = directory_ ? 0 : static_cast<uint64_t>(st.st_size);
  return TRUE;
}

BOOL FolderFile::Flush(DWORD* error) {
  if (fsync(fd_) != 0) {
    *error = Win32ErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

}  // namespace quarn
