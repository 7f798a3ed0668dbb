// The block device under a mounted volume: the image file or block device,
// opened once per process, with the write-ahead journal of its changes.
//
// The device is opened for reading only. It is opened for writing (and its
// journal file created) on the first change, so that an analysis never
// writes and a read-only image, or one in a read-only folder, can still be
// analysed; its changes then fail with ERROR_WRITE_PROTECT.
//
// libntfs-3g reaches the volume only through the ntfs_device this object
// hands out, so every write the library makes passes through here:
//   - while a capture is open the writes go into an overlay (the library
//     reads back what it wrote) and CommitCapture makes them durable through
//     the journal (see journal.h for its states), with these barriers:
//       1. the direct writes of the change (moved data) are synced;
//       2. the journal (the before and after image of every block, and a
//          check of the data the direct writes put down) is written and
//          synced;
//       3. the after images are written to the volume in three steps, each
//          synced: the allocation bitmaps with the bits of both states set
//          (targets taken, sources still held), then every other block (the
//          records pointing at the new clusters), then the allocation
//          bitmaps as the change leaves them (sources given back); so a
//          driver that ignores the journal finds, between any two writes,
//          at worst clusters marked in use that no file holds, as long as
//          every record the change rewrites is whole by itself (a move keeps
//          a stream's extents in their records, ntfs/extent_rewrite.h). A
//          change that adds an extension record and the attribute-list
//          entry naming it, which no single write can hold, is whole only
//          once all its blocks are down: cut between them, only the
//          journal's replay completes it;
//       4. the journal is retired (its header rewritten in place) without a
//          sync, see below;
//   - outside a capture writes go straight to the volume;
//   - in discard mode (a volume whose in-memory state is being abandoned)
//     writes are dropped.
// Bulk data (the clusters a move copies) is written with WriteDirect, beside
// the overlay, into clusters no metadata block of the capture touches.
//
// Group commit: CommitCaptureToGroup ends a capture without making it
// durable. Its blocks join the group, an overlay of changes that are
// complete in memory (reads see them) but not yet on the volume, and the
// group is made durable through the four barriers above as one journal, once
// it holds kGroupChanges changes or kGroupDirectBytes of direct writes, once
// its first change is kGroupAge old (looked at when a change joins it), by
// CommitGroup, by the next CommitCapture that recorded a write (which takes
// the group with it), at close, and before a direct write it could be harmed by: one made outside a
// capture (the library writing on its own) or one overlapping a block of
// the group. The caller keeps the other rule that makes this safe: a direct
// write never goes to clusters the volume still holds in use durably (clusters
// a change of the group freed), since a power loss before the group is durable
// brings back the files that own them; it makes the group durable first.
// A power loss before the group's journal is durable leaves the volume as it
// was before the group's first change; after that, as after its last.
//
// On open, a pending journal is checked against the volume: it must name this
// volume, every block must hold its before or its after image and every
// check must find its data; it is then
// applied (volume synced, then the journal retired and synced). Otherwise the
// device is refused with a message saying what was found where, and the
// journal is kept for a person to decide. A journal is kept, too, while its
// replay has not become durable.
//
// Should the retire of barrier 4 be lost, the old journal is found pending
// on the next open; its blocks still hold their after images unless a later
// direct write changed them. So a direct write that overlaps the blocks of the
// last retired journal first syncs the retire.
//
// The journal file is opened without following a symlink and must be a
// regular file of this user with one name; its folder is synced when it is
// created. It is kept (retired) while the volume carries the dirty flag this
// process set (set_volume_marked), so that the next open knows the flag is
// ours, and removed when the volume is closed unmarked.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "device/journal.h"
#include "device/read_ahead_queue.h"
#include "quarn/ntfs3g.h"
#include "win/types.h"

namespace quarn::ntfs {

class ImageDevice {
 public:
  // Opens the image or block device, takes the cross-process lock (waiting
  // up to lock_wait_ms; ERROR_SHARING_VIOLATION when another process keeps
  // it), refuses a volume larger than its device (ERROR_DISK_CORRUPT) and
  // deals with a journal left by a stopped process (see the file comment;
  // ERROR_ACCESS_DENIED for a journal that does not belong or an unsafe
  // journal path, ERROR_WRITE_PROTECT when a replay is needed and the volume
  // cannot be written, a read or write fault when the replay fails). On
  // failure answers nullptr with *error and *message set.
  static std::unique_ptr<ImageDevice> Open(const std::string& path, int lock_wait_ms, DWORD* error,
                                           std::string* message);
  ~ImageDevice();
  ImageDevice(const ImageDevice&) = delete;
  ImageDevice& operator=(const ImageDevice&) = delete;

  // A new library device over this object (ntfs_device_mount takes it and
  // ntfs_umount frees it); nullptr when out of memory.
  ntfs_device* NewLibraryDevice();

  // Opens the device for writing and its journal (creating it, its folder
  // synced); true at once when that is done already. FALSE with *error
  // (ERROR_WRITE_PROTECT when the volume or its journal's folder can only be
  // read, ERROR_ACCESS_DENIED for an unsafe journal path) and *message.
  bool EnsureWritable(DWORD* error, std::string* message);
  bool writable() const { return writable_; }

  // Starts recording the library's writes in the overlay.
  void BeginCapture();
  // Makes the recorded writes durable, with the group's (see the file
  // comment), and ends the capture; a capture that recorded nothing leaves
  // the group as it is. On failure the overlay is dropped and FALSE answered with
  // *error set (ERROR_DISK_FULL when the journal's disk is full); what
  // reached the volume is then decided by the journal.
  BOOL CommitCapture(DWORD* error);
  // Ends the capture by adding its writes to the group (see the file
  // comment), which is made durable here when it is full or old. FALSE with
  // *error as CommitCapture when that fails; the group is then dropped and
  // what reached the volume is decided by the journal.
  BOOL CommitCaptureToGroup(DWORD* error);
  // Makes the group durable; TRUE at once when there is none. An open
  // capture stays open. FALSE with *error as CommitCapture.
  BOOL CommitGroup(DWORD* error);
  // Whether changes of the group are still to be made durable.
  bool group_pending() const { return !group_.empty() || !group_checks_.empty(); }
  // Ends the capture, dropping every recorded write (the group stays).
  void DiscardCapture();
  bool capturing() const { return capturing_; }

  // Drops every write while on (see the file comment).
  void SetDiscardWrites(bool on) { discard_writes_ = on; }

  // Reads the volume as the library sees it (group and overlay included).
  // FALSE on a read error or a short read.
  bool ReadAt(uint64_t offset, void* buffer, size_t length);
  // Reads as ReadAt does, using the page copies (see cached_pages_) that
  // hold the range but making none: for raw reads of the volume handle,
  // which read each record and list once, and would otherwise push the
  // library's pages out and keep a few MiB no read asks for again.
  bool ReadAtWithoutCaching(uint64_t offset, void* buffer, size_t length);
  // Reads what the volume holds durably (neither group nor overlay). FALSE
  // on a read error or a short read.
  bool ReadDurable(uint64_t offset, void* buffer, size_t length);
  // Starts reading the ranges ([offset, offset + length) each) of the image
  // into the system's page cache and returns without waiting for them (the
  // part of a range past the image's end is left out); a system that cannot
  // does nothing, and so does a forked child.
  void ReadAhead(const std::vector<std::pair<uint64_t, uint64_t>>& ranges);
  // Writes bytes straight to the volume, outside the overlay; refuses
  // (EINVAL) a range that overlaps a block of the open capture. On failure
  // last_error() says why.
  bool WriteDirect(uint64_t offset, const void* buffer, size_t length);
  // Syncs the direct writes made so far.
  bool SyncData();
  // The Win32 code of the last write or sync that failed.
  DWORD last_error() const { return last_error_; }
  // What the last failed EnsureWritable or CommitCapture found, for the
  // caller's report.
  const std::string& last_message() const { return last_message_; }

  // Whether a journal naming this volume was found on open or has been
  // written since: the volume's dirty flag may then be this layer's.
  bool journal_names_volume() const { return journal_names_volume_; }
  // The mark of the dirty flag this layer set (the CRC-32 of the $Volume
  // record as written with it), as the journal found on open holds it or as
  // set since; 0 when none is known. Every journal written from now on
  // carries the mark set here.
  uint32_t volume_mark() const { return volume_mark_; }
  void set_volume_mark(uint32_t mark) { volume_mark_ = mark; }
  // The byte ranges [first, last) of the volume's allocation bitmaps, whose
  // blocks are written in the order of barrier 3 (see the file comment).
  void SetAllocationBitmaps(std::vector<std::pair<uint64_t, uint64_t>> ranges) {
    allocation_bitmaps_ = std::move(ranges);
  }
  // Tells whether the volume carries the dirty flag this layer sets while
  // journals may be pending (the journal file is kept while it does).
  void set_volume_marked(bool marked) { volume_marked_ = marked; }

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

  // Each block of the open capture as it is on the volume and as the
  // library wrote it.
  struct OverlayBlock {
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
  };

  using Overlay = std::map<uint64_t, OverlayBlock>;  // block index -> kBlock bytes

  bool CheckSize(DWORD* error, std::string* message);
  void MergeCaptureIntoGroup();
  BOOL EndCapture(DWORD* error);
  bool OverlapsGroup(uint64_t offset, size_t length) const;
  bool LoadJournal(DWORD* error, std::string* message);
  bool ReplayJournal(const DecodedJournal& journal, DWORD* error, std::string* message);
  bool OpenJournalForWriting(DWORD* error, std::string* message);
  bool RetireJournal();
  // Writes the blocks' after images in the order of barrier 3 (see the file
  // comment), syncing after each step; false with errno and last_message_
  // set when a write or sync fails.
  bool ApplyInOrder(const std::vector<const JournalBlock*>& blocks);
  bool InAllocationBitmap(uint64_t offset) const;
  bool PwriteAll(int fd, const void* buffer, size_t length, uint64_t offset);
  // Reads from the page copies, or from the file; a page that is not
  // copied yet is copied when keep_page says so.
  bool PreadAll(void* buffer, size_t length, uint64_t offset, bool keep_page = true);
  // ReadAt and ReadAtWithoutCaching: the file's bytes with the group and
  // the overlay laid over them.
  bool ReadLayered(uint64_t offset, void* buffer, size_t length, bool keep_page);
  bool PreadFromFile(void* buffer, size_t length, uint64_t offset);
  void DropCachedPages(uint64_t offset, size_t length);
  // Calls visit(page) for each cached page overlapping the range; a page
  // for which it answers true is dropped.
  template <class Visit>
  void ForEachCachedPage(uint64_t offset, size_t length, Visit visit);
  void OverlayWrite(const void* buffer, size_t length, uint64_t offset);
  bool OverlapsRetired(uint64_t offset, size_t length) const;
  void FailWrite(int err);
  void NoteDirectWrite(uint64_t offset, const void* buffer, size_t length);

  // Pages of the image as the file holds them, for small reads: libntfs-3g
  // reads the bitmap a byte at a time around every run it sets or clears,
  // and each read would be a system call. Any slot may hold any page, and a
  // miss takes the slot used least recently: a move reads the same few pages
  // of the boot area, the bitmap, the MFT and its folders every time, and
  // pages whose indexes met in one slot would push each other out on every
  // move. Every write to the image puts its bytes into the pages it
  // overlaps (a write that fails drops them), so a page here is always what
  // the file holds.
  // The gap filling opens files all over the volume by path, so the pages of
  // their folders' indexes and MFT records are many: the cache holds a few
  // MiB of them, found through a map, in the order of their last use (most
  // recent first), so that a miss takes the last at once; pages are made as
  // they are first needed, so that a run reading few pages keeps little.
  static constexpr uint64_t kCachedPage = 4096;
  static constexpr size_t kCachedPages = 1024;
  struct CachedPage {
    uint64_t index = UINT64_MAX;  // UINT64_MAX: holds nothing
    std::array<uint8_t, kCachedPage> bytes;
  };
  using PageList = std::list<CachedPage>;
  PageList cached_pages_;
  std::unordered_map<uint64_t, PageList::iterator> page_slots_;  // page index -> its page

  // Asks the kernel for the read-aheads, on the lock descriptor (the same
  // file as fd_, open as long as the device); made by the first.
  std::unique_ptr<ReadAheadQueue> read_ahead_;

  pid_t owner_pid_ = 0;
  std::string path_;
  std::string journal_path_;
  int lock_fd_ = -1;  // read-only, holds the cross-process lock
  int fd_ = -1;       // the descriptor reads and writes go through
  int journal_fd_ = -1;
  uint64_t size_ = 0;
  bool is_block_ = false;
  dev_t rdev_ = 0;
  s64 position_ = 0;
  bool identity_valid_ = false;
  VolumeIdentity identity_;

  bool writable_ = false;
  bool capturing_ = false;
  bool discard_writes_ = false;
  bool direct_unsynced_ = false;
  bool overlay_read_failed_ = false;  // a block could not be read for its before image
  bool failed_ = false;           // applying a journal failed: no more writes
  bool journal_pending_ = false;  // a pending journal whose change is not known durable
  bool journal_names_volume_ = false;
  bool volume_marked_ = false;
  uint32_t volume_mark_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> allocation_bitmaps_;
  DWORD last_error_ = 0;
  std::string last_message_;
  Overlay overlay_;                              // the open capture
  std::vector<JournalDataCheck> direct_checks_;  // direct writes of the open change
  Overlay group_;                                // changes not yet durable, over the volume
  std::vector<JournalDataCheck> group_checks_;   // direct writes the group relies on
  uint32_t group_changes_ = 0;
  uint64_t group_direct_bytes_ = 0;
  std::chrono::steady_clock::time_point group_started_;
  uint64_t sequence_ = 0;
  // Block ranges [first, last) of the last retired journal whose retire is
  // not known to be durable.
  std::vector<std::pair<uint64_t, uint64_t>> retired_unsynced_;
};

}  // namespace quarn::ntfs
