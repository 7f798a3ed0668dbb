#include "files/mounted_volumes.h"

#include <cerrno>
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
  if (text != nullptr && *text != '\0') return std::atoi(text);
  return 3000;
}

// A path short enough for a message: a path of megabytes keeps its start
// and its end.
std::string ShortPath(const std::string& path) {
  constexpr size_t kShown = 120;
  if (path.size() <= 2 * kShown) return path;
  return path.substr(0, kShown) + "..." + path.substr(path.size() - kShown) + " (" +
         std::to_string(path.size()) + " bytes)";
}

// Why a drive's image or device path leads to no file: it is missing, a
// symbolic link to nothing, a loop of links, or a path Linux cannot take.
std::string MissingDeviceProblem(const std::string& device_path, const std::error_code& ec) {
  if (ec.value() == ELOOP) return "it is a loop of symbolic links";
  if (ec.value() == ENAMETOOLONG) return "its path is too long to open";
  std::error_code link_ec;
  if (std::filesystem::is_symlink(device_path, link_ec)) {
    return "it is a symbolic link to " + std::filesystem::read_symlink(device_path, link_ec).string() +
           ", which does not exist";
  }
  if (ec.value() == ENOENT) return "it does not exist";
  return ec.message();
}

}  // namespace

void ReportVolumeProblem(const std::string& message) {
  std::fprintf(stderr, "quarn: %s\n", message.c_str());
}

bool CanonicalDevicePath(const std::string& device_path, std::string* key, DWORD* error) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(device_path, ec);
  if (ec) {
    *error = ERROR_FILE_NOT_FOUND;
    ReportVolumeProblem("volume " + ShortPath(device_path) + " cannot be opened: " +
                        MissingDeviceProblem(device_path, ec));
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
  if (!device && *error != ERROR_SHARING_VIOLATION) ReportVolumeProblem(message);
  return device;
}

}  // namespace quarn
