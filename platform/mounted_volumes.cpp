/*
 * Turns device paths into volume keys by making them canonical. Devices that Linux has mounted are
 * refused. The rest are opened with a lock wait read from the environment, and refusals are
 * written to stderr with a "quarn:" prefix.
 */
#include "mounted_volumes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ntfs/volume_mount_check.h"
#include "win/errors.h"

namespace quarn {

namespace {

// How long opening a volume waits for another process to let go of it.
int LockWaitMs() {
  const char* text = std::getenv("QUARN_VOLUME_LOCK_WAIT_MS");
  // atoi makes text that is not a number into 0, and that 0 is passed on as the wait.
  if (text != nullptr && *text != '\0') return std::atoi(text);
  return 3000;
}

}  // namespace

void ReportVolumeProblem(const std::string& message) {
  std::fprintf(stderr, "quarn: %s\n", message.c_str());
}

bool CanonicalDevicePath(const std::string& device_path, std::string* key, DWORD* error) {
  std::error_code ec;
  // Canonical resolves links, so two names of one device give the same key.
  std::filesystem::path canonical = std::filesystem::canonical(device_path, ec);
  if (ec) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  *key = canonical.string();
  return true;
}

std::unique_ptr<ntfs::ImageDevice> OpenVolumeDevice(const std::string& key, DWORD* error) {
  std::string where;
  if (ntfs::IsMountedByLinux(key, &where)) {
    ReportVolumeProblem("volume " + key + " is mounted by Linux at " + where +
                        "; it is left alone (unmount it first)");
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  std::string message;
  std::unique_ptr<ntfs::ImageDevice> device =
      ntfs::ImageDevice::Open(key, LockWaitMs(), error, &message);
  // A sharing violation comes back without a message, while every other failure writes the message
  // the device gave.
  if (!device && *error != ERROR_SHARING_VIOLATION) ReportVolumeProblem(message);
  return device;
}

}  // namespace quarn
