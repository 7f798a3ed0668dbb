// The byte operations of NTFS handles: raw sectors of the volume, or the data
// of one stream through libntfs-3g (ntfs_file.h).

#include "ntfs/ntfs_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_errno.h"
#include "ntfs/move.h"
#include "ntfs/ntfs_names.h"
#include "win/errors.h"

namespace quarn::ntfs {
namespace {

// Makes the changes of a scope durable; the inode's record (sizes, run list,
// its names in the parent's index) is written inside the scope first.
BOOL SyncAndCommit(Volume& volume, Inode* inode, ChangeScope* scope, DWORD* error) {
  DWORD sync_error = ERROR_SUCCESS;
  if (inode && !SyncInode(volume, *inode, &sync_error) && sync_error == ERROR_SUCCESS)
    sync_error = ERROR_WRITE_FAULT;
  DWORD commit_error = ERROR_SUCCESS;
  const BOOL committed = scope->Commit(&commit_error);
  if (!committed) {
    *error = commit_error;
    return FALSE;
  }
  if (sync_error != ERROR_SUCCESS) {
    *error = sync_error;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

NtfsFile::~NtfsFile() {
  // The attribute and inode go back to the volume's cache under its lock,
  // before the volume itself may go. The moves made through a volume handle
  // are durable once it is closed.
  if (target_.volume) {
    auto lock = target_.volume->Lock();
    if (is_volume()) CommitPendingMoves(*target_.volume);
    target_.attribute.reset();
    target_.inode.reset();
  }
}

std::shared_ptr<Attribute> NtfsFile::attribute() {
  if (target_.attribute || target_.kind != Kind::directory || !target_.inode) {
    return target_.attribute;
  }
  auto lock = target_.volume->Lock();
  if (!target_.attribute) {
    DWORD ignored = ERROR_SUCCESS;
    target_.attribute = target_.inode->OpenAttribute(AT_INDEX_ALLOCATION, u"$I30", &ignored);
  }
  return target_.attribute;
}

// Raw sectors for the volume (short at the end of the device), the stream's
// data otherwise. ERROR_INVALID_FUNCTION for a handle without a data stream.
BOOL NtfsFile::ReadAt(uint64_t offset, void* buffer, DWORD length, DWORD* done, DWORD* error) {
  *done = 0;
  if (is_volume()) {
    if (offset >= target_.volume_bytes || length == 0) return TRUE;
    const uint64_t count = std::min<uint64_t>(length, target_.volume_bytes - offset);
    if (!target_.volume->ReadRaw(offset, buffer, static_cast<size_t>(count), error)) return FALSE;
    *done = static_cast<DWORD>(count);
    return TRUE;
  }
  if (!target_.attribute) {
    *error = ERROR_INVALID_FUNCTION;
    return FALSE;
  }
  auto lock = target_.volume->Lock();
  ntfs_attr* na = target_.attribute->attr();
  if (na == nullptr) {
    *error = ERROR_NOT_READY;
    return FALSE;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (*done < length) {
    if (offset + *done >= static_cast<uint64_t>(na->data_size)) break;
    const s64 got = ntfs_attr_pread(na, static_cast<s64>(offset + *done), length - *done, out + *done);
    if (got < 0) {
      *error = Win32ErrorFromErrno(errno);
      return FALSE;
    }
    if (got == 0) break;
    *done += static_cast<DWORD>(got);
  }
  return TRUE;
}

// Writes through the library in one committed change; never on the volume
// (raw writes would bypass the file system) and never on a handle without a
// data stream.
BOOL NtfsFile::WriteAt(uint64_t offset, const void* buffer, DWORD length, DWORD* done,
                       DWORD* error) {
  *done = 0;
  if (is_volume() || !target_.attribute || target_.metadata) {
    *error = ERROR_ACCESS_DENIED;
    return FALSE;
  }
  if (length == 0) return TRUE;
  auto lock = target_.volume->Lock();
  ntfs_attr* na = target_.attribute->attr();
  if (na == nullptr) {
    *error = ERROR_NOT_READY;
    return FALSE;
  }
  std::unique_ptr<ChangeScope> scope = target_.volume->BeginChange();
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  DWORD write_error = ERROR_SUCCESS;
  while (*done < length) {
    const s64 put = ntfs_attr_pwrite(na, static_cast<s64>(offset + *done), length - *done, in + *done);
    if (put <= 0) {
      write_error = put < 0 ? Win32ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
      break;
    }
    *done += static_cast<DWORD>(put);
  }
  if (!SyncAndCommit(*target_.volume, target_.inode.get(), scope.get(), error)) {
    *done = 0;
    return FALSE;
  }
  if (write_error != ERROR_SUCCESS) {
    *error = write_error;
    return FALSE;
  }
  return TRUE;
}

BOOL NtfsFile::GetSize(uint64_t* size, DWORD* error) {
  if (is_volume()) {
    *size = target_.volume_bytes;
    return TRUE;
  }
  if (!target_.attribute) {
    if (is_directory()) {
      *size = 0;
      return TRUE;
    }
    *error = ERROR_INVALID_FUNCTION;
    return FALSE;
  }
  auto lock = target_.volume->Lock();
  ntfs_attr* na = target_.attribute->attr();
  if (na == nullptr) {
    *error = ERROR_NOT_READY;
    return FALSE;
  }
  *size = static_cast<uint64_t>(na->data_size);
  return TRUE;
}

// Every change was committed when it was made: nothing is left to write.
// Every change but a move is durable when it answers; flushing the volume
// makes the moves durable too.
BOOL NtfsFile::Flush(DWORD* error) {
  if (!is_volume() || !target_.volume) return TRUE;
  auto lock = target_.volume->Lock();
  *error = CommitPendingMoves(*target_.volume);
  return *error == ERROR_SUCCESS;
}

}  // namespace quarn::ntfs
