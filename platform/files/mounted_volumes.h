// The volumes of one file system (NTFS, FAT) that this process holds, one per
// image or block device, found by its canonical path: a second handle of a
// drive shares the volume the first one opened, and the volume goes when its
// last user lets go. A path once resolved to a held volume finds it again
// without resolving: while the volume is held its device stays open and
// locked, so the path still names that volume for this process. At exit the layer waits for the operation in flight on
// each volume still held and closes it (V::ShutdownForExit).
//
// Opening a volume that is not held yet takes its device (device/device.h):
// the cross-process lock, and a journal left by a stopped process. A device
// that Linux has mounted itself is left alone.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/device.h"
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

    MountedVolumes& registry = The();
    std::lock_guard<std::mutex> guard(registry.mutex_);
    if (std::shared_ptr<V> volume = registry.HeldLocked(device_path)) return volume;
    std::string key;
    if (!CanonicalDevicePath(device_path, &key, error)) return nullptr;
    std::shared_ptr<V> volume = Live(registry.volumes_, key);
    if (!volume) {
      std::unique_ptr<ntfs::ImageDevice> device = OpenVolumeDevice(key, error);
      if (!device) return nullptr;
      std::string message;
      volume = open(std::move(device), error, &message);
      if (!volume) {
        ReportVolumeProblem(message);
        return nullptr;
      }
      registry.volumes_[key] = volume;
    }
    registry.spellings_[device_path] = volume;
    return volume;
  }

  // Whether this process holds a volume of this file system on device_path
  // as a caller named it before; touches neither the path nor the device.
  static bool Holds(const std::string& device_path) {
    MountedVolumes& registry = The();
    std::shared_ptr<V> volume;  // let go after the lock: it may be the last user
    std::lock_guard<std::mutex> guard(registry.mutex_);
    volume = registry.HeldLocked(device_path);
    return volume != nullptr;
  }

 private:
  // Never destroyed: the exit hook and late handle closes still use it.
  static MountedVolumes& The() {
    static MountedVolumes* registry = new MountedVolumes();
    return *registry;
  }

  // The live volume of a map's entry, or nullptr; a dead entry is dropped.
  static std::shared_ptr<V> Live(std::map<std::string, std::weak_ptr<V>>& map,
                                 const std::string& key) {
    auto found = map.find(key);
    if (found == map.end()) return nullptr;
    std::shared_ptr<V> volume = found->second.lock();
    if (!volume) map.erase(found);
    return volume;
  }

  // The held volume a path was resolved to before; call under mutex_.
  std::shared_ptr<V> HeldLocked(const std::string& device_path) {
    return Live(spellings_, device_path);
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
  std::map<std::string, std::weak_ptr<V>> volumes_;    // by canonical path
  std::map<std::string, std::weak_ptr<V>> spellings_;  // by the path callers gave
};

}  // namespace quarn
