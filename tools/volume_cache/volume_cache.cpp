/*
 * Gives the caller a copy of a volume image, building each image at most once per key and builder
 * version and keeping it in a cache folder that processes share. CopyOfBuiltVolume looks for the
 * image without a lock, then takes an exclusive per-key FileLock, looks again, builds into a
 * per-process side file and renames it into place before copying it out. An empty cache path skips
 * all of this and builds straight into the destination.
 */
#include "volume_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quarn::volume_cache {
namespace {

namespace fs = std::filesystem;

// The key as a file name: letters, digits, '-' and '.' kept, anything else
// written as _XX, so that two keys never share a name.
std::string FileNameOf(const std::string& key) {
  // '_' itself is escaped, so kept text never looks like an escape: "a b_" becomes "a_20b_5f".
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (unsigned char c : key) {
    if (std::isalnum(c) || c == '-' || c == '.') {
      name += static_cast<char>(c);
    } else {
      name += '_';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
  return name;
}

// An exclusive lock on a file, held while the object lives.
class FileLock {
 public:
  // O_CREAT makes the lock file on first use, and flock blocks until the lock is free; if either
  // fails, held() reports false.
  explicit FileLock(const fs::path& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing the last descriptor drops the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool Copy(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code failed;
  // Removes the old destination first, and after a failed copy removes whatever part was written.
  fs::remove(to, failed);
  if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed)) return true;
  *error = "volume cache: cannot copy " + from.string() + " to " + to.string() + ": " + failed.message();
  fs::remove(to, failed);
  return false;
}

}  // namespace

bool CopyOfBuiltVolume(const fs::path& cache, const std::string& key, const Builder& build,
                       const fs::path& destination, std::string* error) {
  std::error_code failed;
  if (cache.empty()) {
    fs::remove(destination, failed);
    return build(destination.string(), error);
  }
  const fs::path folder = cache / QUARN_VOLUME_BUILDER_VERSION;
  fs::create_directories(folder, failed);
  if (failed) {
    *error = "volume cache: cannot make " + folder.string() + ": " + failed.message();
    return false;
  }
  const std::string name = FileNameOf(key);
  const fs::path image = folder / (name + ".img");
  if (!fs::exists(image)) {
    FileLock lock(folder / (name + ".lock"));
    if (!lock.held()) {
      *error = "volume cache: cannot lock " + (folder / (name + ".lock")).string() + ": " + std::strerror(errno);
      return false;
    }
    if (!fs::exists(image)) {  // nobody built it while this process waited
      // The side file sits in the same folder, so the rename below puts a whole image under its
      // name in one step; a side file left by an earlier failed run is removed first.
      const fs::path aside = folder / ("." + name + "." + std::to_string(getpid()) + ".building");
      fs::remove(aside, failed);
      if (!build(aside.string(), error)) {
        fs::remove(aside, failed);
        return false;
      }
      fs::rename(aside, image, failed);
      if (failed) {
        *error = "volume cache: cannot rename " + aside.string() + " to " + image.string() + ": " + failed.message();
        fs::remove(aside, failed);
        return false;
      }
    }
  }
  // The cached image stays in place; each caller gets its own copy.
  return Copy(image, destination, error);
}

}  // namespace quarn::volume_cache
