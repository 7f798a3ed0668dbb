// The handle object of a file or directory on a folder drive: a Linux
// descriptor inside the drive's folder.
#pragma once

#include <memory>

#include "files/file_object.h"
#include "files/file_sharing.h"

namespace quarn {

class FolderFile : public FileObject {
 public:
  // Takes ownership of fd.
  FolderFile(std::u16string path, ACCESS_MASK access, DWORD share, DWORD flags, int fd,
             bool directory, std::unique_ptr<ShareGrant> grant);
  ~FolderFile() override;

  bool is_directory() const override { return directory_; }
  BOOL ReadAt(uint64_t offset, void* buffer, DWORD length, DWORD* done, DWORD* error) override;
  BOOL WriteAt(uint64_t offset, const void* buffer, DWORD length, DWORD* done,
               DWORD* error) override;
  BOOL GetSize(uint64_t* size, DWORD* error) override;
  BOOL Flush(DWORD* error) override;

 private:
  const int fd_;
  const bool directory_;
  std::unique_ptr<ShareGrant> grant_;
};

}  // namespace quarn
