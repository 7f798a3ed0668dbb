// The volumes of one file system (NTFS, FAT) that this process holds, one per
// image or block device, found by its canonical path: a second handle of a
// drive shares the volume the first one opened, and the volume goes when its
// last user lets go. At exit the layer waits for the operation in flight on
// each volume still held and closes it (V::ShutdownForExit).
//
// Opening a volume that is not held yet takes its device (ntfs/device.h):
// the cross-process lock, and a journal left by a stopped process. A device
// that Linux has mounted itself is left alone.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ntfs/device.h"
#include "win/types.h"

namespace quarn {

// Says a volume problem on stderr, as every refusal of a volume is said.
void ReportVolumeProblem(const std::string& message);

// The canonical path of an image or block device, the key of its volume;
// FALSE with ERROR_FILE_NOT_FOUND when it does not exist, said on stderr with
// what the path leads to (nothing, a dangling link, a loop of links).
bool CanonicalDevicePath(const std::string& device_path, std::string* key, DWORD* error);

// Opens the device at a canonical path for a volume: waits for another
// process to let go of it (3 seconds, or QUARN_VOLUME_LOCK_WAIT_MS
// milliseconds when that is set). nullptr with *error: ERROR_ACCESS_DENIED
// when Linux has it mounted, ERROR_SHARING_VIOLATION when another process
// keeps it, the device's code otherwise; every refusal but the sharing
// violation is said on stderr.
std::unique_ptr<ntfs::ImageDevice> OpenVolumeDevice(const std::string& key, DWORD* error);

template <class V>
class MountedVolumes {
 public:
  // The process's volume on device_path: the one held already, else the one
  // open(std::unique_ptr<ntfs::ImageDevice>, DWORD* error, std::string*
  // message) makes of its freshly opened device (nullptr with *error and
  // *message when the device holds no volume it can use; the message is said
  // on stderr). Opening runs under the registry's lock, so two threads never
  // open one device twice.
  template <class Open>
  static std::shared_ptr<V> Acquire(const std::string& device_path, DWORD* error, Open open) {
    static std::once_flag exit_hook;
    std::call_once(exit_hook, [] { std::atexit(ShutdownAllAtExit); });

    std::string key;
    if (!CanonicalDevicePath(device_path, &key, error)) return nullptr;
    MountedVolumes& registry = The();
    std::lock_guard<std::mutex> guard(registry.mutex_);
    auto found = registry.volumes_.find(key);
    if (found != registry.volumes_.end()) {
      if (std::shared_ptr<V> volume = found->second.lock()) return volume;
    }
    std::unique_ptr<ntfs::ImageDevice> device = OpenVolumeDevice(key, error);
    if (!device) return nullptr;
    std::string message;
    std::shared_ptr<V> volume = open(std::move(device), error, &message);
    if (!volume) {
      ReportVolumeProblem(message);
      return nullptr;
    }
    registry.volumes_[key] = volume;
    return volume;
  }

 private:
  // Never destroyed: the exit hook and late handle closes still use it.
  static MountedVolumes& The() {
    static MountedVolumes* registry = new MountedVolumes();
    return *registry;
  }

  // At exit, waits for the operation in flight on each volume and closes it.
  static void ShutdownAllAtExit() {
    MountedVolumes& registry = The();
    std::vector<std::shared_ptr<V>> live;
    {
      std::lock_guard<std::mutex> guard(registry.mutex_);
      for (auto& [path, weak] : registry.volumes_) {
        if (auto volume = weak.lock()) live.push_back(volume);
      }
    }
    for (auto& volume : live) volume->ShutdownForExit();
  }

  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<V>> volumes_;
};

}  // namespace quarn
