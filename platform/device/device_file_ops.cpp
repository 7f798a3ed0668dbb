/*
 * Wraps the POSIX calls that open, write, sync, truncate and remove a volume's files, and reports
 * each to the fault layer. Writes are checked against an injected error and counted. The
 * power-loss model, when there is one, hears of each creation, write, sync, size change, removal
 * and folder sync.
 */
#include "device/device_file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "device/fault_injection.h"
#include "device/move_count.h"
#include "device/write_back_model.h"

namespace quarn::ntfs {

int DeviceOpen(const std::string& path, int flags, mode_t mode) {
  if ((flags & O_CREAT) == 0 || (flags & O_EXCL) != 0) {
    int fd = ::open(path.c_str(), flags, mode);
    // O_CREAT reaches this branch only together with O_EXCL, so a success means this call made the
    // file.
    if (fd >= 0 && (flags & O_CREAT) != 0 && PowerLossModel() != nullptr) {
      PowerLossModel()->AfterCreate(fd);
    }
    return fd;
  }
  // Whether the call makes the file decides whether its entry is new; an
  // entry made between the two opens by someone else is simply opened.
  for (;;) {
    int fd = ::open(path.c_str(), flags & ~O_CREAT, mode);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), flags | O_EXCL, mode);
    if (fd >= 0) {
      if (PowerLossModel() != nullptr) PowerLossModel()->AfterCreate(fd);
      return fd;
    }
    // EEXIST means the entry appeared after the plain open failed, so the loop opens again; any
    // other failure returns with the create's errno.
    if (errno != EEXIST) return -1;
  }
}

bool DeviceWrite(int fd, const void* buffer, size_t length, uint64_t offset) {
  // A fault from the layer fails the call before any byte is sent, and the write is not counted.
  if (const int injected = InjectedWriteError(); injected != 0) {
    errno = injected;
    return false;
  }
  if (PowerLossModel() != nullptr) PowerLossModel()->BeforeWrite(fd, offset, length);
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd, p + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The write is counted once per call, only after every byte is written, however many pwrite
  // calls that took.
  CountDeviceWrite();
  return true;
}

bool DeviceSync(int fd) {
  CountDeviceSync();
  // When fdatasync fails with EINVAL, fsync is tried instead. The sync is counted even when both
  // fail.
  if (fdatasync(fd) != 0 && !(errno == EINVAL && fsync(fd) == 0)) return false;
  if (PowerLossModel() != nullptr) PowerLossModel()->AfterSync(fd);
  return true;
}

bool DeviceTruncate(int fd, uint64_t size) {
  // The model hears of the change before it is made, even when ftruncate then fails.
  if (PowerLossModel() != nullptr) PowerLossModel()->BeforeTruncate(fd, size);
  return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool DeviceRemove(const std::string& path) {
  if (PowerLossModel() != nullptr) PowerLossModel()->BeforeRemove(path);
  return ::unlink(path.c_str()) == 0;
}

bool DeviceSyncFolder(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare name such as "vol.img" has an empty parent, so its folder is the working directory.
  if (folder.empty()) folder = std::filesystem::current_path();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  CountDeviceSync();
  const bool synced = fsync(fd) == 0;
  // errno is kept before close, which may change it.
  const int err = errno;
  ::close(fd);
  if (!synced) {
    errno = err;
    return false;
  }
  if (PowerLossModel() != nullptr) PowerLossModel()->AfterFolderSync(folder.string());
  return true;
}

}  // namespace quarn::ntfs
