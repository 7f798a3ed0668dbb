#include "device/write_back_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quarn::ntfs {

namespace {

// The full path of the file open as fd; empty when it has none any more (a
// removed file, whose writes no power loss can bring back).
std::string PathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return "";
  std::string path(target, static_cast<size_t>(n));
  static const std::string kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() &&
      path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    return "";
  }
  return path;
}

std::string FullPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : full.string();
}

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

uint64_t SizeOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void Complain(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "quarn: power-loss model: cannot %s %s: %s\n", what.c_str(), path.c_str(),
               std::strerror(errno));
}

bool WriteAll(int fd, const uint8_t* bytes, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// splitmix64: a small generator whose draws do not depend on the library.
bool Fate::Kept() {
  if (!drawn_) return false;
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return (z & 1) != 0;
}

// The state of the file open as fd, made with its size now when the file
// had no unsynced change yet.
WriteBackModel::FileState& WriteBackModel::StateOf(int fd, const std::string& path) {
  auto found = files_.find(path);
  if (found != files_.end()) return found->second;
  FileState& state = files_[path];
  state.durable_size = SizeOf(fd);
  return state;
}

// Remembers the durable bytes of a sector before its first unsynced change.
void WriteBackModel::SaveSector(int fd, FileState* state, uint64_t sector) {
  if (state->durable_sectors.count(sector) != 0) return;
  std::vector<uint8_t>& bytes = state->durable_sectors[sector];
  const uint64_t start = sector * kSector;
  if (start >= state->durable_size) return;
  bytes.assign(static_cast<size_t>(std::min(kSector, state->durable_size - start)), 0);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                        static_cast<off_t>(start + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // past the end: the file was cut, and the cut saved it first
    done += static_cast<size_t>(n);
  }
}

void WriteBackModel::BeforeWrite(int fd, uint64_t offset, uint64_t length) {
  if (length == 0) return;
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string path = PathOfDescriptor(fd);
  if (path.empty()) return;
  FileState& state = StateOf(fd, path);
  for (uint64_t sector = offset / kSector; sector <= (offset + length - 1) / kSector; ++sector) {
    SaveSector(fd, &state, sector);
  }
}

void WriteBackModel::BeforeTruncate(int fd, uint64_t size) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string path = PathOfDescriptor(fd);
  if (path.empty()) return;
  FileState& state = StateOf(fd, path);
  // The bytes the cut takes away (or zeroes, in its last sector).
  const uint64_t kept_end = std::min(SizeOf(fd), state.durable_size);
  for (uint64_t sector = size / kSector; sector * kSector < kept_end; ++sector) {
    SaveSector(fd, &state, sector);
  }
}

void WriteBackModel::AfterSync(int fd) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string path = PathOfDescriptor(fd);
  if (!path.empty()) files_.erase(path);
}

void WriteBackModel::AfterCreate(int fd) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string path = PathOfDescriptor(fd);
  if (!path.empty()) created_.insert(path);
}

void WriteBackModel::BeforeRemove(const std::string& given) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string path = FullPath(given);
  auto state = files_.find(path);
  if (created_.erase(path) == 0 && removed_.count(path) == 0) {
    removed_[path] = DurableContent(path, state == files_.end() ? nullptr : &state->second);
  }
  if (state != files_.end()) files_.erase(state);
}

void WriteBackModel::AfterFolderSync(const std::string& given) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string folder = FullPath(given);
  std::erase_if(created_, [&](const std::string& path) { return FolderOf(path) == folder; });
  std::erase_if(removed_, [&](const auto& entry) { return FolderOf(entry.first) == folder; });
}

// What the disk holds of the file at path: its bytes now with every unsynced
// change taken back.
std::vector<uint8_t> WriteBackModel::DurableContent(const std::string& path,
                                                    const FileState* state) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(file);
  if (state == nullptr) return bytes;
  bytes.resize(static_cast<size_t>(state->durable_size), 0);
  for (const auto& [sector, old] : state->durable_sectors) {
    std::copy(old.begin(), old.end(), bytes.begin() + static_cast<ptrdiff_t>(sector * kSector));
  }
  return bytes;
}

// Each unsynced sector and the unsynced size either reached the disk or is
// taken back.
void WriteBackModel::RestoreFile(const std::string& path, const FileState& state, Fate* fate) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    Complain("open", path);
    return;
  }
  const uint64_t now = SizeOf(fd);
  const uint64_t size = (now != state.durable_size && fate->Kept()) ? now : state.durable_size;
  if (size != now && ftruncate(fd, static_cast<off_t>(size)) != 0) Complain("resize", path);
  for (const auto& [sector, old] : state.durable_sectors) {
    const uint64_t start = sector * kSector;
    if (start >= size || fate->Kept()) continue;
    // A sector beyond the durable size held nothing: it reads as zeros.
    std::vector<uint8_t> bytes = old;
    bytes.resize(static_cast<size_t>(std::min(kSector, size - start)), 0);
    if (!WriteAll(fd, bytes.data(), bytes.size(), start)) Complain("restore a sector of", path);
  }
  ::close(fd);
}

void WriteBackModel::LosePower(Fate fate) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (const std::string& path : created_) {
    if (fate.Kept()) continue;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) Complain("remove", path);
    files_.erase(path);
  }
  for (const auto& [path, state] : files_) RestoreFile(path, state, &fate);
  for (const auto& [path, bytes] : removed_) {
    if (fate.Kept()) continue;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size(), 0)) Complain("bring back", path);
    if (fd >= 0) ::close(fd);
  }
  files_.clear();
  created_.clear();
  removed_.clear();
}

}  // namespace quarn::ntfs
