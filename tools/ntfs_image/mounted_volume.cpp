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

// The library's file device without its flushes: a built or damaged image
// is read next through the page cache (by this process or another), so
// forcing it to the disk only makes every test wait on the disk.
int CloseWithoutFlush(struct ntfs_device* dev) {
  NDevClearDirty(dev);
  return ntfs_device_unix_io_ops.close(dev);
}

int SyncNothing(struct ntfs_device*) { return 0; }

struct ntfs_device_operations* UnflushedFileOps() {
  static struct ntfs_device_operations ops = [] {
    struct ntfs_device_operations copy = ntfs_device_unix_io_ops;
    copy.close = CloseWithoutFlush;
    copy.sync = SyncNothing;
    return copy;
  }();
  return &ops;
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
  struct ntfs_device* dev = ntfs_device_alloc(image.c_str(), 0, UnflushedFileOps(), nullptr);
  ntfs_volume* vol = dev ? ntfs_device_mount(dev, readOnly ? NTFS_MNT_RDONLY : NTFS_MNT_NONE) : nullptr;
  if (!vol) {
    int saved = errno;
    if (dev) ntfs_device_free(dev);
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
