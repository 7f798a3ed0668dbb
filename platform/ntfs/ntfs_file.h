// The handle objects of NTFS drives.
//
// NtfsFile is what CreateFileW gives out for a file, a stream, a directory or
// the volume itself ("\\.\C:", "\\?\Volume{GUID}") of a drive mapped to an
// NTFS image or block device. It keeps its Volume alive (the process keeps
// one mount per drive while handles remain) and, for files and directories,
// the shared open Inode and the Attribute (stream) the handle names:
//   "C:\f", "C:\f::$DATA"           the unnamed $DATA stream
//   "C:\f:s", "C:\f:s:$DATA"        the named $DATA stream s
//   "C:\d" (backup semantics), "C:\d:$I30:$INDEX_ALLOCATION"
//                                   the directory's $I30 index allocation
//                                   (null while the index is all resident)
//   "C:\d:$I30:$BITMAP"             the index's $BITMAP
//   "C:\f::$REPARSE_POINT"          the $REPARSE_POINT attribute
//   "C:\$Secure:$SDS:$DATA", ...    the named stream of a metadata file
// The control codes (DeviceIoControl) look handles up as these types.
//
// PhysicalDriveFile is what CreateFileW gives out for "\\.\PhysicalDriveN":
// one such disk per NTFS drive, numbered from 0 in drive-letter order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sync/kernel_object.h"
#include "ntfs/volume.h"
#include "files/volume_file.h"

namespace quarn::ntfs {

// What an NTFS handle names on its volume.
struct NtfsTarget : VolumeTarget<Volume> {
  std::shared_ptr<Inode> inode;          // null for the volume
  std::shared_ptr<Attribute> attribute;  // see the file comment; null for the volume
  bool metadata = false;                 // an NTFS system file (record below 16 or under $Extend)
  uint64_t volume_bytes = 0;             // the volume: its length as a device, in bytes
};

class NtfsFile : public VolumeFile<Volume, NtfsTarget> {
 public:
  using VolumeFile::VolumeFile;
  ~NtfsFile() override;

  const std::shared_ptr<Inode>& inode() const { return target_.inode; }
  // The stream the handle names. A directory's index allocation that did not
  // exist yet when the handle was opened (an index all resident) is looked
  // up again, as the index may have grown out of its record since; null
  // while it still has none.
  std::shared_ptr<Attribute> attribute();
  bool is_metadata() const { return target_.metadata; }

  // Byte operations (FileObject). On the volume they read raw sectors
  // through Volume::ReadRaw (the caller checks sector alignment) and never
  // write; on a stream they go through the stream's attribute under the
  // volume's lock, every change in a committed ChangeScope.
  BOOL ReadAt(uint64_t offset, void* buffer, DWORD length, DWORD* done, DWORD* error) override;
  BOOL WriteAt(uint64_t offset, const void* buffer, DWORD length, DWORD* done,
               DWORD* error) override;
  BOOL GetSize(uint64_t* size, DWORD* error) override;
  BOOL Flush(DWORD* error) override;
};

class PhysicalDriveFile : public KernelObject {
 public:
  PhysicalDriveFile(uint32_t drive_number, char drive_letter, std::string device_path,
                    bool block_device, ACCESS_MASK access)
      : drive_number_(drive_number),
        drive_letter_(drive_letter),
        device_path_(std::move(device_path)),
        block_device_(block_device),
        access_(access) {}

  uint32_t drive_number() const { return drive_number_; }
  char drive_letter() const { return drive_letter_; }  // the NTFS drive on this disk
  const std::string& device_path() const { return device_path_; }  // image file or block device
  bool is_block_device() const { return block_device_; }
  ACCESS_MASK access() const { return access_; }

 private:
  const uint32_t drive_number_;
  const char drive_letter_;
  const std::string device_path_;
  const bool block_device_;
  const ACCESS_MASK access_;
};

}  // namespace quarn::ntfs
