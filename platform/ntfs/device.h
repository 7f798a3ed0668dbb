// The block device under a mounted volume: the image file or block device,
// opened once per process, with the write-ahead journal of its changes.
//
// libntfs-3g reaches the volume only through the ntfs_device this object
// hands out, so every write the library makes passes through here:
//   - while a capture is open the writes go into an overlay (the library
//     reads back what it wrote) and CommitCapture makes them durable through
//     the journal: data synced, journal written and synced, overlay applied,
//     volume synced, journal retired;
//   - outside a capture writes go straight to the volume;
//   - in discard mode (a volume whose in-memory state is being abandoned)
//     writes are dropped.
// Bulk data (the clusters a move copies) is written with WriteDirect, beside
// the overlay, into clusters no metadata block of the capture touches.
//
// A retired journal is only neutralised (its header wiped) without a sync;
// should the wipe be lost, the old journal is replayed on the next open,
// which rewrites the same bytes, as long as no later direct write has
// changed them. So a direct write that overlaps the blocks of the last
// retired journal first syncs the wipe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ntfs/ntfs3g.h"
#include "win/types.h"

namespace quarn::ntfs {

class ImageDevice {
 public:
  // Opens the image or block device for reading and writing, takes the
  // cross-process lock (waiting up to lock_wait_ms; ERROR_SHARING_VIOLATION
  // when another process keeps it) and replays a complete journal left by a
  // stopped process or discards an incomplete one. On failure answers nullptr
  // with *error and *message set.
  static std::unique_ptr<ImageDevice> Open(const std::string& path, int lock_wait_ms, DWORD* error,
                                           std::string* message);
  ~ImageDevice();
  ImageDevice(const ImageDevice&) = delete;
  ImageDevice& operator=(const ImageDevice&) = delete;

  // A new library device over this object (ntfs_device_mount takes it and
  // ntfs_umount frees it); nullptr when out of memory.
  ntfs_device* NewLibraryDevice();

  // Starts recording the library's writes in the overlay.
  void BeginCapture();
  // Makes the recorded writes durable (see the file comment) and ends the
  // capture. On failure the overlay is dropped and FALSE answered with
  // *error set; what reached the volume is then decided by the journal.
  BOOL CommitCapture(DWORD* error);
  // Ends the capture, dropping every recorded write.
  void DiscardCapture();
  bool capturing() const { return capturing_; }

  // Drops every write while on (see the file comment).
  void SetDiscardWrites(bool on) { discard_writes_ = on; }

  // Reads the volume as the library sees it (overlay included). FALSE on a
  // read error or a short read.
  bool ReadAt(uint64_t offset, void* buffer, size_t length);
  // Writes bytes straight to the volume, outside the overlay; refuses
  // (EINVAL) a range that overlaps a block of the open capture.
  bool WriteDirect(uint64_t offset, const void* buffer, size_t length);
  // Syncs the direct writes made so far.
  bool SyncData();

  uint64_t size() const { return size_; }
  bool is_block_device() const { return is_block_; }
  const std::string& path() const { return path_; }
  const std::string& journal_path() const { return journal_path_; }
  dev_t block_rdev() const { return rdev_; }
  // True in a child forked from the process that opened the device: it
  // shares the descriptors but must never write or tidy up.
  bool foreign() const;

  // The library's callbacks (public for the operation table).
  int LibOpen(ntfs_device* dev, int flags);
  int LibClose(ntfs_device* dev);
  s64 LibSeek(s64 offset, int whence);
  s64 LibRead(void* buffer, s64 count);
  s64 LibWrite(const void* buffer, s64 count);
  s64 LibPread(void* buffer, s64 count, s64 offset);
  s64 LibPwrite(const void* buffer, s64 count, s64 offset);
  int LibSync();
  int LibStat(struct stat* st);
  int LibIoctl(unsigned long request, void* argp);

 private:
  ImageDevice() = default;
  static constexpr uint64_t kBlock = 512;

  bool ReplayJournal(DWORD* error, std::string* message);
  bool PwriteAll(int fd, const void* buffer, size_t length, uint64_t offset);
  bool PreadAll(void* buffer, size_t length, uint64_t offset);
  void OverlayWrite(const void* buffer, size_t length, uint64_t offset);
  bool OverlapsRetired(uint64_t offset, size_t length) const;

  pid_t owner_pid_ = 0;
  std::string path_;
  std::string journal_path_;
  int fd_ = -1;
  int journal_fd_ = -1;
  uint64_t size_ = 0;
  bool is_block_ = false;
  dev_t rdev_ = 0;
  s64 position_ = 0;

  bool capturing_ = false;
  bool discard_writes_ = false;
  bool direct_unsynced_ = false;
  bool failed_ = false;           // applying a journal failed: no more writes
  bool journal_pending_ = false;  // a complete journal not yet applied
  std::map<uint64_t, std::vector<uint8_t>> overlay_;  // block index -> kBlock bytes
  uint64_t sequence_ = 0;
  // Block ranges [first, last) of the last retired journal whose wipe is not
  // known to be durable.
  std::vector<std::pair<uint64_t, uint64_t>> retired_unsynced_;
};

}  // namespace quarn::ntfs
