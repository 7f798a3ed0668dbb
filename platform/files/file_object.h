// The kernel object behind a handle that CreateFileW gave out for a file,
// a stream, a directory or a volume: the common part of files on NTFS drives
// (ntfs/ntfs_file.h) and on Linux-folder drives (folder_file.h).
//
// ReadFile, WriteFile, SetFilePointerEx and
// FlushFileBuffers look the handle up as a FileObject, check the handle's
// access and position, and call the byte operations below, which know the
// storage. The byte operations never see a request the handle's access does
// not allow.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "sync/kernel_object.h"
#include "win/types.h"

namespace quarn {

class FileObject : public KernelObject {
 public:
  // path: the full Win32 path the handle was opened by (after
  // normalisation); access: the granted rights with the generic rights
  // mapped to file rights; share: the FILE_SHARE_* of the open; flags: the
  // FILE_FLAG_* bits of dwFlagsAndAttributes.
  FileObject(std::u16string path, ACCESS_MASK access, DWORD share, DWORD flags)
      : path_(std::move(path)), access_(access), share_(share), flags_(flags) {}

  const std::u16string& path() const { return path_; }
  ACCESS_MASK access() const { return access_; }
  DWORD share_mode() const { return share_; }
  DWORD flags() const { return flags_; }

  // A directory handle (opened with FILE_FLAG_BACKUP_SEMANTICS): no byte
  // operations.
  virtual bool is_directory() const = 0;

  // Reads up to length bytes at offset into buffer; *done is the count read
  // (short at the end of the data, 0 at or past it). FALSE with *error set on
  // failure.
  virtual BOOL ReadAt(uint64_t offset, void* buffer, DWORD length, DWORD* done,
                      DWORD* error) = 0;
  // Writes length bytes at offset, extending the data when needed; *done is
  // the count written. FALSE with *error set on failure.
  virtual BOOL WriteAt(uint64_t offset, const void* buffer, DWORD length, DWORD* done,
                       DWORD* error) = 0;
  // The size of the data in bytes.
  virtual BOOL GetSize(uint64_t* size, DWORD* error) = 0;
  // Makes what was written durable.
  virtual BOOL Flush(DWORD* error) = 0;

  // The file pointer of this handle, shared by its users.
  uint64_t position() {
    std::lock_guard<std::mutex> guard(position_lock_);
    return position_;
  }
  void set_position(uint64_t position) {
    std::lock_guard<std::mutex> guard(position_lock_);
    position_ = position;
  }

 private:
  const std::u16string path_;
  const ACCESS_MASK access_;
  const DWORD share_;
  const DWORD flags_;
  std::mutex position_lock_;
  uint64_t position_ = 0;
};

}  // namespace quarn
