// One libntfs-3g mount of an image, unmounted when the object goes. A
// process-wide registry refuses a second mount of the same image, which the
// library does not survive (its fcntl lock is lost when any other descriptor
// of the file closes).
#pragma once

#include <memory>
#include <string>

#include "ntfs3g_library.h"

namespace quarn::ntfs_image {

class MountedVolume {
 public:
  // Mounts `image`; answers null with a message naming the image on failure.
  static std::unique_ptr<MountedVolume> Mount(const std::string& image, bool readOnly,
                                              std::string* error);
  ~MountedVolume();
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;

  // Unmounts, flushing everything; answers false with a message when the
  // library reports a failure. Safe to call once; the destructor then does nothing.
  bool Unmount(std::string* error);

  ntfs_volume* vol() const { return vol_; }
  const std::string& image() const { return key_; }

 private:
  MountedVolume(ntfs_volume* vol, std::string key) : vol_(vol), key_(std::move(key)) {}
  ntfs_volume* vol_;
  std::string key_;
};

}  // namespace quarn::ntfs_image
