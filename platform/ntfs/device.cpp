/*
 * Opens an NTFS volume, as an image file or a block device, and holds it with an exclusive flock
 * against other processes. The ImageDevice serves the volume to ntfs-3g through an operations
 * table that forwards to its Lib* methods. Writes go straight to the volume, except between
 * BeginCapture and CommitCapture, where they land in an overlay of whole blocks that reads also
 * see. CommitCapture writes the overlay as a synced journal, applies it to the volume, syncs, and
 * wipes the journal's start; Open replays a complete journal a stopped process left behind. A
 * forked child's copy of the object never writes the volume or removes the journal.
 */
#include "ntfs/device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "machine_paths.h"
#include "ntfs/device_file_ops.h"
#include "ntfs/fault_injection.h"
#include "ntfs/journal.h"
#include "ntfs/move_count.h"
#include "win/errors.h"

namespace quarn::ntfs {

namespace {

// d_private holds the ImageDevice that NewLibraryDevice passed to ntfs_device_alloc.
ImageDevice* Self(ntfs_device* dev) { return static_cast<ImageDevice*>(dev->d_private); }

int OpOpen(ntfs_device* dev, int flags) { return Self(dev)->LibOpen(dev, flags); }
int OpClose(ntfs_device* dev) { return Self(dev)->LibClose(dev); }
s64 OpSeek(ntfs_device* dev, s64 offset, int whence) { return Self(dev)->LibSeek(offset, whence); }
s64 OpRead(ntfs_device* dev, void* buf, s64 count) { return Self(dev)->LibRead(buf, count); }
s64 OpWrite(ntfs_device* dev, const void* buf, s64 count) { return Self(dev)->LibWrite(buf, count); }
s64 OpPread(ntfs_device* dev, void* buf, s64 count, s64 offset) {
  return Self(dev)->LibPread(buf, count, offset);
}
s64 OpPwrite(ntfs_device* dev, const void* buf, s64 count, s64 offset) {
  return Self(dev)->LibPwrite(buf, count, offset);
}
int OpSync(ntfs_device* dev) { return Self(dev)->LibSync(); }
int OpStat(ntfs_device* dev, struct stat* st) { return Self(dev)->LibStat(st); }
int OpIoctl(ntfs_device* dev, unsigned long request, void* argp) {
  return Self(dev)->LibIoctl(request, argp);
}

// The order must match the fields of ntfs_device_operations, since the table is brace-initialised
// by position.
ntfs_device_operations g_operations = {OpOpen, OpClose, OpSeek, OpRead, OpWrite,
                                       OpPread, OpPwrite, OpSync, OpStat, OpIoctl};

// Only missing paths, permission or read-only errors, and a full disk get their own Win32 codes.
// Every other errno becomes ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
      return ERROR_DISK_FULL;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Where the journal of a volume lives: beside an image file; for a block
// device (whose folder does not keep files) in the machine's journals folder.
std::string JournalPathFor(const std::string& path, bool is_block) {
  if (!is_block) return path + ".qjournal";
  std::string flat = path;
  // For example, the block device /dev/sdb1 keeps its journal as _dev_sdb1.qjournal in the
  // machine's journals folder. An image at /data/v.img keeps /data/v.img.qjournal beside it.
  std::replace(flat.begin(), flat.end(), '/', '_');
  return (MachineDir() / "journals" / (flat + ".qjournal")).string();
}

}  // namespace

std::unique_ptr<ImageDevice> ImageDevice::Open(const std::string& path, int lock_wait_ms,
                                               DWORD* error, std::string* message) {
  std::unique_ptr<ImageDevice> device(new ImageDevice());
  device->owner_pid_ = getpid();
  device->path_ = path;
  // The volume is always opened for reading and writing, even if the library later opens it
  // read-only.
  device->fd_ = DeviceOpen(path, O_RDWR | O_CLOEXEC, 0);
  if (device->fd_ < 0) {
    int err = errno;
    *error = ErrorFromErrno(err);
    *message = "cannot open volume " + path + ": " + std::strerror(err);
    return nullptr;
  }
  struct stat st {};
  if (fstat(device->fd_, &st) != 0) {
    *error = ERROR_GEN_FAILURE;
    *message = "cannot stat volume " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  device->is_block_ = S_ISBLK(st.st_mode);
  device->rdev_ = st.st_rdev;
  if (device->is_block_) {
    uint64_t bytes = 0;
    // Size comes from the kernel for a block device and from st_size for an image file. Anything
    // else is refused before the lock is tried.
    if (ioctl(device->fd_, BLKGETSIZE64, &bytes) != 0) {
      *error = ERROR_GEN_FAILURE;
      *message = "cannot size block device " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    device->size_ = bytes;
  } else if (S_ISREG(st.st_mode)) {
    device->size_ = static_cast<uint64_t>(st.st_size);
  } else {
    *error = ERROR_UNRECOGNIZED_VOLUME;
    *message = "volume " + path + " is neither an image file nor a block device";
    return nullptr;
  }

  // Another process keeps the volume while it holds the lock; wait a little,
  // as a sharing conflict on Windows is often only a moment long.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
  // A non-blocking lock is retried every 25 ms until the deadline, so a lock_wait_ms of 0 gives
  // exactly one attempt. EINTR is retried like contention.
  while (flock(device->fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *error = ERROR_GEN_FAILURE;
      *message = "cannot lock volume " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = ERROR_SHARING_VIOLATION;
      *message = "volume " + path + " is in use by another process";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  device->journal_path_ = JournalPathFor(path, device->is_block_);
  std::error_code ec;
  // The error code is set aside here. A folder that could not be created surfaces as the journal
  // open failing just below.
  std::filesystem::create_directories(std::filesystem::path(device->journal_path_).parent_path(),
                                      ec);
  device->journal_fd_ = DeviceOpen(device->journal_path_, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (device->journal_fd_ < 0) {
    int err = errno;
    *error = ERROR_ACCESS_DENIED;
    *message = "cannot open the journal " + device->journal_path_ + " of volume " + path + ": " +
               std::strerror(err) + " (the volume is not changed without it)";
    return nullptr;
  }
  // A journal whose folder entry a power loss can take away protects nothing.
  if (!DeviceSyncFolder(device->journal_path_)) {
    int err = errno;
    *error = ERROR_WRITE_FAULT;
    *message = "cannot sync the folder of the journal " + device->journal_path_ + ": " +
               std::strerror(err);
    return nullptr;
  }
  // The journal is replayed before the device is handed out, so the library first sees the volume
  // with the last committed change applied.
  if (!device->ReplayJournal(error, message)) return nullptr;
  return device;
}

// The pid differs from the opener's only in a child forked after Open. That copy must leave the
// volume and the journal as they are.
bool ImageDevice::foreign() const { return getpid() != owner_pid_; }

ImageDevice::~ImageDevice() {
  // Captured blocks that were never committed are dropped, never written.
  overlay_.clear();
  if (foreign()) {
    if (journal_fd_ >= 0) ::close(journal_fd_);
    if (fd_ >= 0) ::close(fd_);
    return;
  }
  if (journal_fd_ >= 0) {
    // A journal that was written but not applied (an I/O error while
    // applying) stays for the next open to replay; an idle one goes.
    // The empty journal is synced before it goes, so that no retired one can
    // come back after a power loss and be replayed over later changes.
    if (!journal_pending_ && DeviceTruncate(journal_fd_, 0) && DeviceSync(journal_fd_)) {
      DeviceRemove(journal_path_);
    }
    ::close(journal_fd_);
  }
  if (fd_ >= 0) {
    // Direct writes still waiting for a sync are made durable before the descriptor closes.
    if (direct_unsynced_) DeviceSync(fd_);
    ::close(fd_);  // also releases the cross-process lock
  }
  ReportDeviceWrites();
  ReportMovedClusters();
}

// Applies a complete journal left by a process that stopped after writing it,
// or drops an incomplete one; either way the journal ends empty and synced.
bool ImageDevice::ReplayJournal(DWORD* error, std::string* message) {
  struct stat st {};
  if (fstat(journal_fd_, &st) != 0) {
    *error = ERROR_GEN_FAILURE;
    *message = "cannot stat the journal " + journal_path_;
    return false;
  }
  // An empty journal means the last change was fully applied, or none was made.
  if (st.st_size == 0) return true;
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pread(journal_fd_, bytes.data() + done, bytes.size() - done,
                        static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte read before the size fstat reported is treated like a read error.
    if (n <= 0) {
      *error = ERROR_READ_FAULT;
      *message = "cannot read the journal " + journal_path_;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  std::vector<JournalBlock> blocks;
  std::string why;
  // A journal DecodeJournal rejects is not applied at all. It is still cleared below, so it is
  // never tried again.
  if (DecodeJournal(bytes, size_, &blocks, &why)) {
    for (const JournalBlock& b : blocks) {
      if (!PwriteAll(fd_, b.data.data(), b.data.size(), b.offset)) {
        *error = ERROR_WRITE_FAULT;
        *message = "cannot replay the journal " + journal_path_ + " onto " + path_ + ": " +
                   std::strerror(errno);
        return false;
      }
    }
    // The volume is synced before the journal is cleared, so a power loss in between replays the
    // journal again instead of losing it.
    if (!DeviceSync(fd_)) {
      *error = ERROR_WRITE_FAULT;
      *message = "cannot sync " + path_ + " after replaying its journal";
      return false;
    }
  }
  if (!DeviceTruncate(journal_fd_, 0) || !DeviceSync(journal_fd_)) {
    *error = ERROR_WRITE_FAULT;
    *message = "cannot clear the journal " + journal_path_;
    return false;
  }
  return true;
}

ntfs_device* ImageDevice::NewLibraryDevice() {
  // Each new library device starts reading and writing from offset 0.
  position_ = 0;
  return ntfs_device_alloc(path_.c_str(), 0, &g_operations, this);
}

void ImageDevice::BeginCapture() {
  // Any overlay left from an earlier capture is dropped, so only writes made from here on are
  // committed.
  overlay_.clear();
  capturing_ = true;
}

void ImageDevice::DiscardCapture() {
  overlay_.clear();
  capturing_ = false;
}

BOOL ImageDevice::CommitCapture(DWORD* error) {
  capturing_ = false;
  // Once applying a journal has failed, every later commit is refused. The journal left behind is
  // replayed on the next open.
  if (failed_) {
    overlay_.clear();
    *error = ERROR_WRITE_FAULT;
    return FALSE;
  }
  // The data a change refers to must be durable before the change is.
  if (direct_unsynced_) {
    if (!DeviceSync(fd_)) {
      overlay_.clear();
      *error = ERROR_WRITE_FAULT;
      return FALSE;
    }
    direct_unsynced_ = false;
  }
  // An empty capture writes no journal, though it still syncs pending direct writes first.
  if (overlay_.empty()) return TRUE;

  std::vector<JournalBlock> blocks;
  for (auto it = overlay_.begin(); it != overlay_.end(); ++it) {
    // Neighbouring block indexes are merged into one journal block. Overlay blocks 5, 6 and 8 give
    // two blocks: 2 × kBlock bytes at 5 × kBlock, and kBlock bytes at 8 × kBlock.
    if (blocks.empty() || blocks.back().offset + blocks.back().data.size() != it->first * kBlock) {
      blocks.push_back(JournalBlock{it->first * kBlock, {}});
    }
    blocks.back().data.insert(blocks.back().data.end(), it->second.begin(), it->second.end());
  }
  overlay_.clear();
  // The last block of the volume may be partial.
  for (JournalBlock& b : blocks) {
    // A block past size_ is cut back. For example, with size_ at 2.5 blocks, the block at index 2
    // keeps only half its bytes.
    if (b.offset + b.data.size() > size_) b.data.resize(static_cast<size_t>(size_ - b.offset));
  }

  std::vector<uint8_t> body, commit;
  // Each commit gets the next sequence number.
  EncodeJournal(++sequence_, size_, blocks, &body, &commit);
  // The body is written before the commit part. The truncate drops bytes left from a longer
  // earlier journal, and the volume is touched only after the sync has made the whole journal
  // durable.
  if (!PwriteAll(journal_fd_, body.data(), body.size(), 0) ||
      !PwriteAll(journal_fd_, commit.data(), commit.size(), body.size()) ||
      !DeviceTruncate(journal_fd_, body.size() + commit.size()) ||
      !DeviceSync(journal_fd_)) {
    int err = errno;
    // Nothing reached the volume; make sure the half journal is not replayed.
    if (DeviceTruncate(journal_fd_, 0)) DeviceSync(journal_fd_);
    *error = err == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    return FALSE;
  }
  // While the journal is pending, the destructor keeps it for replay.
  journal_pending_ = true;
  retired_unsynced_.clear();  // the new journal replaced the old one durably

  for (const JournalBlock& b : blocks) {
    if (!PwriteAll(fd_, b.data.data(), b.data.size(), b.offset)) {
      // failed_ stays set for the object's life: every later write and commit is refused.
      failed_ = true;  // the journal stays and is replayed on the next open
      *error = ERROR_WRITE_FAULT;
      return FALSE;
    }
  }
  if (!DeviceSync(fd_)) {
    failed_ = true;
    *error = ERROR_WRITE_FAULT;
    return FALSE;
  }
  static const uint8_t kWipe[8] = {};
  // The first 8 bytes of the journal are zeroed, with no sync. Until a later sync makes this
  // durable, a power loss could bring the journal back, so the ranges just applied are recorded as
  // retired.
  if (!PwriteAll(journal_fd_, kWipe, sizeof kWipe, 0)) {
    failed_ = true;
    *error = ERROR_WRITE_FAULT;
    return FALSE;
  }
  journal_pending_ = false;
  for (const JournalBlock& b : blocks) {
    retired_unsynced_.emplace_back(b.offset, b.offset + b.data.size());
  }
  return TRUE;
}

// The test uses half-open ranges. For example, [4096, 8192) against offset 8192 and length 10 does
// not overlap.
bool ImageDevice::OverlapsRetired(uint64_t offset, size_t length) const {
  for (const auto& [first, last] : retired_unsynced_) {
    if (offset < last && first < offset + length) return true;
  }
  return false;
}

bool ImageDevice::PwriteAll(int fd, const void* buffer, size_t length, uint64_t offset) {
  if (foreign()) {
    // The errno is set so that callers report the refusal like any failed write.
    errno = EBADF;  // a forked child never writes its parent's volume
    return false;
  }
  return DeviceWrite(fd, buffer, length, offset);
}

// Interrupted reads are retried. A read that ends early fills the rest with zeros, but it succeeds
// only when the requested range reaches past size_.
bool ImageDevice::PreadAll(void* buffer, size_t length, uint64_t offset) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      std::memset(p + done, 0, length - done);  // past the end reads as zeros
      // An early end inside the volume fails. An end past size_ is the volume's partial last
      // block, and it reads as zeros.
      return offset + length <= size_ ? false : true;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ImageDevice::ReadAt(uint64_t offset, void* buffer, size_t length) {
  // The range must lie wholly inside the volume. The check is written as length > size_ - offset
  // so that offset + length cannot overflow.
  if (offset > size_ || length > size_ - offset) {
    errno = EINVAL;
    return false;
  }
  if (!PreadAll(buffer, length, offset)) return false;
  if (overlay_.empty() || length == 0) return true;
  auto* out = static_cast<uint8_t*>(buffer);
  // lower_bound starts at the captured block holding offset, or the first one after it. Each
  // captured block before the range's end replaces its part of the bytes just read.
  for (auto it = overlay_.lower_bound(offset / kBlock);
       it != overlay_.end() && it->first * kBlock < offset + length; ++it) {
    uint64_t block_start = it->first * kBlock;
    uint64_t from = std::max(block_start, offset);
    uint64_t to = std::min(block_start + kBlock, offset + length);
    std::memcpy(out + (from - offset), it->second.data() + (from - block_start), to - from);
  }
  return true;
}

// Captured blocks are whole blocks. A block written for the first time is loaded from the volume
// first, so the bytes outside this write keep their contents when the block is committed.
void ImageDevice::OverlayWrite(const void* buffer, size_t length, uint64_t offset) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (uint64_t index = offset / kBlock; index * kBlock < offset + length; ++index) {
    auto it = overlay_.find(index);
    if (it == overlay_.end()) {
      std::vector<uint8_t> block(kBlock);
      PreadAll(block.data(), kBlock, index * kBlock);
      it = overlay_.emplace(index, std::move(block)).first;
    }
    uint64_t block_start = index * kBlock;
    uint64_t from = std::max(block_start, offset);
    uint64_t to = std::min(block_start + kBlock, offset + length);
    std::memcpy(it->second.data() + (from - block_start), in + (from - offset), to - from);
  }
}

bool ImageDevice::WriteDirect(uint64_t offset, const void* buffer, size_t length) {
  if (failed_) {
    errno = EIO;
    return false;
  }
  // The same bounds rule as ReadAt: a direct write may not reach past the volume's end.
  if (offset > size_ || length > size_ - offset) {
    errno = EINVAL;
    return false;
  }
  // In discard mode a write reports success and nothing is written.
  if (discard_writes_) return true;
  auto it = overlay_.lower_bound(offset / kBlock);
  if (it != overlay_.end() && it->first * kBlock < offset + length) {
    errno = EINVAL;  // would be shadowed by the capture: a fault of the caller
    return false;
  }
  // Writing over a range a wiped journal still covers would let a replay after a power loss
  // overwrite this new data. Syncing the journal first makes its wipe durable, which retires every
  // recorded range at once.
  if (OverlapsRetired(offset, length)) {
    if (!DeviceSync(journal_fd_)) return false;
    retired_unsynced_.clear();
  }
  if (!PwriteAll(fd_, buffer, length, offset)) return false;
  // The flag makes the next commit sync these bytes before its journal is written, so a change
  // never becomes durable ahead of the data it refers to.
  direct_unsynced_ = true;
  return true;
}

bool ImageDevice::SyncData() {
  if (!direct_unsynced_) return true;
  if (!DeviceSync(fd_)) return false;
  direct_unsynced_ = false;
  return true;
}

// Nothing is opened here: the descriptor stays open from Open onward. Only the library's flags are
// set, read-only when asked for, and block for a block device.
int ImageDevice::LibOpen(ntfs_device* dev, int flags) {
  if ((flags & O_ACCMODE) == O_RDONLY) NDevSetReadOnly(dev);
  if (is_block_) NDevSetBlock(dev);
  NDevSetOpen(dev);
  return 0;
}

int ImageDevice::LibClose(ntfs_device* dev) {
  NDevClearOpen(dev);
  return 0;
}

s64 ImageDevice::LibSeek(s64 offset, int whence) {
  // SEEK_END counts from size_. The new position has no upper bound, and a read from past the end
  // answers 0.
  s64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : static_cast<s64>(size_);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  position_ = base + offset;
  return position_;
}

s64 ImageDevice::LibRead(void* buffer, s64 count) {
  // Reads and writes advance position_ only by the bytes actually done. A failure or end of volume
  // leaves it where it was.
  s64 n = LibPread(buffer, count, position_);
  if (n > 0) position_ += n;
  return n;
}

s64 ImageDevice::LibWrite(const void* buffer, s64 count) {
  s64 n = LibPwrite(buffer, count, position_);
  if (n > 0) position_ += n;
  return n;
}

s64 ImageDevice::LibPread(void* buffer, s64 count, s64 offset) {
  if (count < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  uint64_t start = static_cast<uint64_t>(offset);
  if (start >= size_) return 0;
  // Reads are clipped at the volume's end. With size_ 1000, offset 900 and count 200, 100 bytes
  // are read and 100 is answered.
  uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(count), size_ - start);
  if (!ReadAt(start, buffer, static_cast<size_t>(length))) {
    errno = EIO;
    return -1;
  }
  return static_cast<s64>(length);
}

s64 ImageDevice::LibPwrite(const void* buffer, s64 count, s64 offset) {
  if (count < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  uint64_t start = static_cast<uint64_t>(offset);
  uint64_t length = static_cast<uint64_t>(count);
  // Writes are not clipped: one that would reach past the volume's end fails whole with ENOSPC.
  if (start > size_ || length > size_ - start) {
    errno = ENOSPC;
    return -1;
  }
  // The discard check comes before the failed_ check, so discarding still reports success after a
  // failed apply.
  if (discard_writes_) return count;
  if (failed_) {
    errno = EIO;
    return -1;
  }
  if (capturing_) {
    OverlayWrite(buffer, static_cast<size_t>(length), start);
    return count;
  }
  if (!WriteDirect(start, buffer, static_cast<size_t>(length))) return -1;
  return count;
}

int ImageDevice::LibSync() {
  // During a capture or in discard mode, a sync does nothing. A capture becomes durable only
  // through CommitCapture.
  if (capturing_ || discard_writes_) return 0;
  if (!SyncData()) {
    errno = EIO;
    return -1;
  }
  return 0;
}

int ImageDevice::LibStat(struct stat* st) { return fstat(fd_, st); }

int ImageDevice::LibIoctl(unsigned long request, void* argp) {
  // Device ioctls reach the kernel only for a block device. An image file answers ENOTTY.
  if (!is_block_) {
    errno = ENOTTY;
    return -1;
  }
  return ::ioctl(fd_, request, argp);
}

}  // namespace quarn::ntfs
