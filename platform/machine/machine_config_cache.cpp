// The current machine's configuration, read once and again when machine.ini
// changes.

#include <stdio.h>
#include <sys/stat.h>

#include <mutex>
#include <set>

#include "quarn/machine_config.h"
#include "quarn/machine_paths.h"
#include "win/errors.h"

namespace quarn {
namespace {

// What identifies one version of machine.ini: a rewrite changes at least one.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  int64_t mtime_ns = -1;
  int64_t ctime_ns = -1;
  bool operator==(const FileStamp&) const = default;
};

enum class Problem { none, no_folder, no_file, malformed };

struct Cache {
  std::mutex lock;
  bool valid = false;  // config, problem and error answer for folder as stamp finds it
  FollowedMachineFolder folder;
  std::string file;  // folder.dir() / "machine.ini"
  FileStamp stamp;
  std::shared_ptr<const MachineConfig> config;
  Problem problem = Problem::none;
  std::string error;
  std::set<std::string> reported;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // outlives static destructors
  return *cache;
}

FileStamp StampOf(const std::string& file) {
  FileStamp stamp;
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

bool IsFolder(const std::filesystem::path& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Brings the cache up to date with the current machine; called with the lock
// held. The folder's path is made again only when the environment changed;
// machine.ini is looked at on every call, so that a rewrite is seen.
void Refresh(Cache& cache) {
  if (cache.folder.Changed()) {
    cache.valid = false;
    cache.file = (cache.folder.dir() / "machine.ini").native();
  }
  FileStamp stamp = StampOf(cache.file);
  if (cache.valid && cache.stamp == stamp) return;
  const std::filesystem::path& dir = cache.folder.dir();
  cache.valid = true;
  cache.stamp = stamp;
  cache.config.reset();
  cache.error.clear();
  auto config = std::make_shared<MachineConfig>();
  if (LoadMachineConfig(dir, config.get(), &cache.error)) {
    cache.problem = Problem::none;
    cache.config = std::move(config);
  } else if (!IsFolder(dir)) {
    cache.problem = Problem::no_folder;
  } else {
    cache.problem = stamp.size < 0 ? Problem::no_file : Problem::malformed;
  }
}

// The current configuration; nullptr when there is none, reported unless
// the folder is missing and `quiet_without_folder` is set. *no_folder tells
// which.
std::shared_ptr<const MachineConfig> Lookup(bool quiet_without_folder, bool* no_folder) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  Refresh(cache);
  *no_folder = cache.problem == Problem::no_folder;
  if (cache.config) return cache.config;
  if (*no_folder && quiet_without_folder) return nullptr;
  if (cache.reported.insert(cache.error).second) fprintf(stderr, "quarn: %s\n", cache.error.c_str());
  SetLastError(cache.problem == Problem::no_folder ? ERROR_PATH_NOT_FOUND
               : cache.problem == Problem::no_file ? ERROR_FILE_NOT_FOUND
                                                   : ERROR_INVALID_DATA);
  return nullptr;
}

}  // namespace

std::shared_ptr<const MachineConfig> Machine() {
  bool no_folder;
  return Lookup(false, &no_folder);
}

bool MachineIfPresent(std::shared_ptr<const MachineConfig>* config) {
  bool no_folder;
  *config = Lookup(true, &no_folder);
  return *config != nullptr || no_folder;
}

void ReloadMachine() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.valid = false;
}

}  // namespace quarn
