// A model of a disk with a write-back cache, for the power-loss tests.
//
// A write is durable only once its file is synced; a new folder entry (a
// file created) or a removed one only once its folder is synced. Until then
// the model remembers what the disk still holds: for every 512-byte sector
// written or cut off since the file's last sync, its bytes at that sync, and
// the file's size then; for every file created or removed since its folder's
// last sync, that it did not exist or what it held.
//
// LosePower puts the files back as a power loss could leave them: each
// unsynced sector, size change and folder entry either reached the disk or
// did not, as the Fate decides (all lost, or each drawn from a seed, which
// also tears a write across its sectors). The caller ends the process
// straight after.
//
// Only what went through the model is known to it: writes a process made
// before the model watched it (an earlier process's unsynced writes) are
// taken as durable.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quarn::ntfs {

// What becomes of the unsynced changes at a power loss.
class Fate {
 public:
  // Every unsynced change is lost.
  static Fate AllLost() { return Fate(0); }
  // Each unsynced change is kept or lost by a draw of a generator seeded
  // with seed (above 0).
  static Fate Drawn(uint64_t seed) { return Fate(seed); }
  // True when the next change reached the disk.
  bool Kept();

 private:
  explicit Fate(uint64_t seed) : state_(seed), drawn_(seed != 0) {}
  uint64_t state_;
  bool drawn_;
};

class WriteBackModel {
 public:
  static constexpr uint64_t kSector = 512;

  // Before a write of length bytes at offset to the file open as fd.
  void BeforeWrite(int fd, uint64_t offset, uint64_t length);
  // Before the file open as fd is cut or grown to size bytes.
  void BeforeTruncate(int fd, uint64_t size);
  // After the file open as fd was synced: its writes are durable.
  void AfterSync(int fd);
  // After fd was opened on a file that the open created.
  void AfterCreate(int fd);
  // Before the file at path is removed.
  void BeforeRemove(const std::string& path);
  // After the folder was synced: its entries are durable.
  void AfterFolderSync(const std::string& folder);

  // Puts every file the model knows back as the power loss leaves it; see
  // the file comment. Problems are reported on stderr (the process ends
  // anyway).
  void LosePower(Fate fate);

 private:
  struct FileState {
    uint64_t durable_size = 0;
    // Sector index -> its durable bytes; empty for a sector beyond the
    // durable size (it held nothing).
    std::map<uint64_t, std::vector<uint8_t>> durable_sectors;
  };

  FileState& StateOf(int fd, const std::string& path);
  void SaveSector(int fd, FileState* state, uint64_t sector);
  static std::vector<uint8_t> DurableContent(const std::string& path, const FileState* state);
  static void RestoreFile(const std::string& path, const FileState& state, Fate* fate);

  std::mutex mutex_;
  std::map<std::string, FileState> files_;             // by the file's full path
  std::set<std::string> created_;                      // entries not yet durable
  std::map<std::string, std::vector<uint8_t>> removed_;  // removals not yet durable: what was there
};

}  // namespace quarn::ntfs
