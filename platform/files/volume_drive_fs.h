// The part of the file calls on a volume drive (NTFS, FAT) that does not
// depend on its file system: the drive and the volume it keeps, the targets
// its handles start from, and the volume handle ("\\.\C:").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "files/drive_fs.h"
#include "files/file_sharing.h"
#include "files/volume_file.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn {

// File is the drive's handle type, a VolumeFile.
template <class File>
class VolumeDriveFs : public DriveFs {
 public:
  using Volume = typename File::VolumeType;
  using Target = typename File::Target;

  VolumeDriveFs(Drive drive, std::shared_ptr<Volume> volume)
      : drive_(std::move(drive)), volume_(std::move(volume)) {}

  // The volume handle: opened only as an existing object (ERROR_ACCESS_DENIED
  // for any other disposition), shared as the whole device is, keeping only
  // the flags of dwFlagsAndAttributes. nullptr with *error otherwise.
  std::shared_ptr<KernelObject> OpenVolume(std::u16string path, ACCESS_MASK access, DWORD share,
                                           DWORD disposition, DWORD flags,
                                           DWORD* error) override {
    if (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS) {
      *error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    Target target = NewTarget(VolumeFileKind::volume);
    if (!CompleteVolumeTarget(&target, error)) return nullptr;
    std::unique_ptr<ShareGrant> grant =
        AcquireShare(ShareKey{volume_->device_path(), UINT64_MAX, 0, u""}, access, share, error);
    if (!grant) return nullptr;
    return std::make_shared<File>(std::move(path), access, share, flags & 0xFFF00000u,
                                  std::move(target), std::move(grant));
  }

 protected:
  // A target of the given kind on this drive's volume; the file system fills
  // in the rest.
  Target NewTarget(VolumeFileKind kind) const {
    Target target;
    target.kind = kind;
    target.drive_letter = drive_.letter;
    target.physical_drive = drive_.physical_drive;
    target.volume = volume_;
    return target;
  }

  // What the file system adds to the volume handle's target before it is
  // shared; FALSE with *error when it cannot be had.
  virtual bool CompleteVolumeTarget(Target*, DWORD*) { return true; }

  Drive drive_;
  std::shared_ptr<Volume> volume_;
};

}  // namespace quarn
