#include "mounted_volume.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace quarn::ntfs_image {
namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::set<std::string>& Mounted() {
  static std::set<std::string>* mounted = new std::set<std::string>;
  return *mounted;
}

// The canonical name of an image, so that two spellings of one file match.
std::string ImageKey(const std::string& image) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(image, ec);
  return ec ? image : canonical.string();
}

}  // namespace

std::unique_ptr<MountedVolume> MountedVolume::Mount(const std::string& image, bool readOnly,
                                                    std::string* error) {
  std::string key = ImageKey(image);
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    if (!Mounted().insert(key).second) {
      *error = "mount " + image + ": already mounted in this process";
      return nullptr;
    }
  }
  ntfs_volume* vol = ntfs_mount(image.c_str(), readOnly ? NTFS_MNT_RDONLY : NTFS_MNT_NONE);
  if (!vol) {
    int saved = errno;
    *error = "mount " + image + ": " + std::strerror(saved) + " (not an NTFS volume, damaged, "
             "hibernated, or in use)";
    std::lock_guard<std::mutex> hold(RegistryLock());
    Mounted().erase(key);
    return nullptr;
  }
  return std::unique_ptr<MountedVolume>(new MountedVolume(vol, key));
}

bool MountedVolume::Unmount(std::string* error) {
  if (!vol_) return true;
  int result = ntfs_umount(vol_, FALSE);
  int saved = errno;
  vol_ = nullptr;
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    Mounted().erase(key_);
  }
  if (result != 0) {
    *error = "unmount " + key_ + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

MountedVolume::~MountedVolume() {
  std::string ignored;
  Unmount(&ignored);
}

}  // namespace quarn::ntfs_image
