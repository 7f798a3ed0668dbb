// The part of a handle of a volume drive (NTFS, FAT) that does not depend on
// its file system: whether it names the volume itself ("\\.\C:"), a file or
// a directory, the drive and the disk it lies on, the volume it keeps alive
// and the sharing grant it holds. Each file system's target adds where its
// object lies (ntfs/ntfs_file.h, fat/fat_file.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "files/file_object.h"
#include "files/file_sharing.h"

namespace quarn {

enum class VolumeFileKind { volume, file, directory };

// What every handle of a volume drive names.
template <class V>
struct VolumeTarget {
  VolumeFileKind kind = VolumeFileKind::file;
  char drive_letter = 'C';      // upper case
  uint32_t physical_drive = 0;  // N of the drive's "\\.\PhysicalDriveN"
  std::shared_ptr<V> volume;    // always set
};

// A handle of a volume drive over a file system's target T (a
// VolumeTarget<V> with what that file system adds).
template <class V, class T>
class VolumeFile : public FileObject {
 public:
  using Kind = VolumeFileKind;
  using Target = T;
  using VolumeType = V;

  VolumeFile(std::u16string path, ACCESS_MASK access, DWORD share, DWORD flags, T target,
             std::unique_ptr<ShareGrant> grant)
      : FileObject(std::move(path), access, share, flags),
        target_(std::move(target)),
        grant_(std::move(grant)) {}

  const std::shared_ptr<V>& volume() const { return target_.volume; }
  const T& target() const { return target_; }
  bool is_volume() const { return target_.kind == Kind::volume; }
  bool is_directory() const override { return target_.kind == Kind::directory; }
  char drive_letter() const { return target_.drive_letter; }
  uint32_t physical_drive_number() const { return target_.physical_drive; }

 protected:
  T target_;

 private:
  std::unique_ptr<ShareGrant> grant_;
};

}  // namespace quarn
