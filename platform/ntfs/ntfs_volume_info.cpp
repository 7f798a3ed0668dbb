// Space, label and serial number of an NTFS drive; its DriveFs.

#include <cerrno>
#include <cstdlib>

#include "files/file_errno.h"
#include "ntfs/ntfs_drive.h"
#include "win/errors.h"

namespace quarn {

std::unique_ptr<DriveFs> OpenNtfsDriveFs(const Drive& drive, DWORD* error) {
  std::shared_ptr<ntfs::Volume> volume = ntfs::Volume::Acquire(drive.target.native(), error);
  if (!volume) return nullptr;
  return std::make_unique<ntfs::NtfsDriveFs>(drive, std::move(volume));
}

}  // namespace quarn

namespace quarn::ntfs {

// The total is exactly the clusters times their size (what the volume's
// control codes report); the free clusters are counted in $Bitmap now.
bool NtfsDriveFs::Space(uint64_t* total, uint64_t* free, DWORD* error) {
  auto lock = volume_->Lock();
  if (ntfs_volume_get_free_space(volume_->vol()) != 0) {
    *error = Win32ErrorFromErrno(errno);
    return false;
  }
  const uint64_t cluster = volume_->bytes_per_cluster();
  *total = volume_->total_clusters() * cluster;
  const s64 free_clusters = volume_->vol()->free_clusters;
  *free = free_clusters > 0 ? static_cast<uint64_t>(free_clusters) * cluster : 0;
  return true;
}

bool NtfsDriveFs::Describe(std::u16string* label, DWORD* serial, std::u16string* file_system,
                           DWORD*) {
  auto lock = volume_->Lock();
  label->clear();
  if (const char* name = volume_->vol()->vol_name) {
    ntfschar* wide = nullptr;
    const int length = ntfs_mbstoucs(name, &wide);
    if (length > 0 && wide) label->assign(reinterpret_cast<const char16_t*>(wide), static_cast<size_t>(length));
    free(wide);
  }
  *serial = static_cast<DWORD>(volume_->serial_number());
  *file_system = u"NTFS";
  return true;
}

}  // namespace quarn::ntfs
