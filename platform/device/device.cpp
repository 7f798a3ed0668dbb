#include "device/device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "quarn/machine_paths.h"
#include "device/device_file_ops.h"
#include "device/fault_injection.h"
#include "device/move_count.h"
#include "processes/process_id.h"
#include "win/errors.h"

namespace quarn::ntfs {

namespace {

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

ntfs_device_operations g_operations = {OpOpen, OpClose, OpSeek, OpRead, OpWrite,
                                       OpPread, OpPwrite, OpSync, OpStat, OpIoctl};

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

// What a failed write or sync means to the caller.
DWORD WriteErrorFromErrno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_WRITE_PROTECT;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// Whether an open for writing failed because the file or its place can only
// be read.
bool IsReadOnlyError(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY;
}

// Where the journal of a volume lives: beside an image file; for a block
// device (whose folder does not keep files) in the machine's journals folder.
std::string JournalPathFor(const std::string& path, bool is_block) {
  if (!is_block) return path + ".qjournal";
  std::string flat = path;
  std::replace(flat.begin(), flat.end(), '/', '_');
  return (MachineDir() / "journals" / (flat + ".qjournal")).string();
}

// When the group is made durable (see device.h): enough changes to share
// one journal's three syncs among many, a bound on the data a replay checks,
// and a bound on how long a change that was answered stays in memory only.
// The gap filling makes many small moves, a few hundred a second: the age
// bound, not the count, should end most of its groups, so a group holds a
// few hundred changes (some MiB of block images in memory).
constexpr uint32_t kGroupChanges = 256;
constexpr uint64_t kGroupDirectBytes = 64u << 20;
constexpr std::chrono::milliseconds kGroupAge(1000);

// Every durable barrier of the device and its journal goes through here.
bool SyncFd(int fd) { return DeviceSync(fd); }

// Syncs the folder holding path, so that a name created in it is durable.
bool SyncFolderOf(const std::string& path) { return DeviceSyncFolder(path); }

// A journal file must be a regular file of this user with no other name: a
// file that is something else may not be read as a journal, let alone
// truncated. Answers "" when it is fit, else what is wrong with it.
std::string JournalFileProblem(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::string("cannot stat it: ") + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (st.st_uid != geteuid()) {
    return "it belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
           std::to_string(geteuid()) + ")";
  }
  if (st.st_nlink > 1) return "it has " + std::to_string(st.st_nlink) + " names (a hard link)";
  return {};
}

std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%" PRIX64, value);
  return text;
}

}  // namespace

std::unique_ptr<ImageDevice> ImageDevice::Open(const std::string& path, int lock_wait_ms,
                                               DWORD* error, std::string* message) {
  std::unique_ptr<ImageDevice> device(new ImageDevice());
  device->owner_pid_ = OwnProcessId();
  device->path_ = path;
  // Opened without waiting: opening a FIFO to read would wait for a writer
  // that may never come. What it is decides below whether it is read.
  device->lock_fd_ = DeviceOpen(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  device->fd_ = device->lock_fd_;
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
  const int flags = fcntl(device->fd_, F_GETFL);
  if (flags < 0 || fcntl(device->fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *error = ERROR_GEN_FAILURE;
    *message = "cannot set up volume " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  device->is_block_ = S_ISBLK(st.st_mode);
  device->rdev_ = st.st_rdev;
  if (device->is_block_) {
    uint64_t bytes = 0;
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
  while (flock(device->lock_fd_, LOCK_EX | LOCK_NB) != 0) {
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

  uint8_t boot[kJournalSector] = {};
  std::string why;
  device->identity_valid_ = device->size_ >= sizeof boot &&
                            device->PreadAll(boot, sizeof boot, 0) &&
                            ReadVolumeIdentity(boot, device->size_, &device->identity_, &why);
  if (!device->CheckSize(error, message)) return nullptr;
  device->journal_path_ = JournalPathFor(path, device->is_block_);
  if (!device->LoadJournal(error, message)) return nullptr;
  return device;
}

// A volume whose clusters run past the end of its device (an image cut short)
// has lost what was there; writing it would only make that worse.
bool ImageDevice::CheckSize(DWORD* error, std::string* message) {
  if (!identity_valid_) return true;  // no NTFS: the mount says so
  const uint64_t sectors_per_cluster = identity_.bytes_per_cluster / identity_.bytes_per_sector;
  const uint64_t clusters = identity_.total_sectors / sectors_per_cluster;
  if (clusters <= size_ / identity_.bytes_per_cluster) return true;
  *error = ERROR_DISK_CORRUPT;
  *message = "volume " + path_ + " is cut short: its " + std::to_string(clusters) +
             " clusters of " + std::to_string(identity_.bytes_per_cluster) + " bytes need " +
             std::to_string(clusters * identity_.bytes_per_cluster) + " bytes, its device has " +
             std::to_string(size_) + "; it is left alone (restore the whole image or partition)";
  return false;
}

// Reads the journal file, if there is one, and deals with it: a journal of
// another volume refuses the device; a pending one of this volume is checked
// and replayed.
bool ImageDevice::LoadJournal(DWORD* error, std::string* message) {
  int fd = DeviceOpen(journal_path_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return true;
    *error = ERROR_ACCESS_DENIED;
    *message = "cannot open the journal " + journal_path_ + " of volume " + path_ + ": " +
               (err == ELOOP ? std::string("it is a symbolic link") : std::strerror(err)) +
               "; the volume is left alone";
    return false;
  }
  std::string problem = JournalFileProblem(fd);
  struct stat st {};
  if (problem.empty() && fstat(fd, &st) != 0) problem = std::strerror(errno);
  std::vector<uint8_t> bytes(problem.empty() ? static_cast<size_t>(st.st_size) : 0);
  size_t done = 0;
  while (problem.empty() && done < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) problem = n < 0 ? std::strerror(errno) : "it ends early";
    done += n > 0 ? static_cast<size_t>(n) : 0;
  }
  ::close(fd);
  if (!problem.empty()) {
    *error = ERROR_ACCESS_DENIED;
    *message = "the journal " + journal_path_ + " of volume " + path_ + " is not used: " +
               problem + "; the volume is left alone";
    return false;
  }

  std::string why;
  DecodedJournal journal = DecodeJournal(bytes, &why);
  if (!journal.header_sound) return true;  // its change never started, nor does it name a volume
  if (!identity_valid_ || journal.volume != identity_) {
    *error = ERROR_ACCESS_DENIED;
    *message = "the journal " + journal_path_ + " belongs to another volume (" +
               DescribeIdentity(journal.volume) + "), not to " + path_ + " (" +
               (identity_valid_ ? DescribeIdentity(identity_) : std::string("no NTFS volume")) +
               "); the volume is not opened and the journal is kept: move it away if it is "
               "not this volume's";
    return false;
  }
  journal_names_volume_ = true;
  volume_marked_ = true;  // kept so until the mount has read the volume's flags
  volume_mark_ = journal.volume_mark;
  sequence_ = journal.sequence;
  if (journal.state != JournalState::pending) return true;  // retired, or stopped while written
  return ReplayJournal(journal, error, message);
}

// Brings every block of a pending journal of this volume to its after image,
// once each has been found to hold its before or its after image. The
// journal is retired only when the volume is synced; until then it is kept.
bool ImageDevice::ReplayJournal(const DecodedJournal& journal, DWORD* error,
                                std::string* message) {
  journal_pending_ = true;
  std::vector<const JournalBlock*> to_write;
  std::vector<uint8_t> current;
  for (const JournalBlock& b : journal.blocks) {
    current.resize(b.after.size());
    if (!PreadAll(current.data(), current.size(), b.offset)) {
      *error = ERROR_READ_FAULT;
      *message = "cannot read " + path_ + " at byte " + Hex(b.offset) + " to check its journal " +
                 journal_path_ + ": " + std::strerror(errno) + "; the journal is kept";
      return false;
    }
    bool all_after = true;
    const std::vector<uint8_t> middle = b.allocation_bitmap ? b.BothStatesInUse() : b.after;
    for (size_t at = 0; at < current.size(); at += kJournalSector) {
      size_t n = std::min<size_t>(kJournalSector, current.size() - at);
      bool after = std::memcmp(current.data() + at, b.after.data() + at, n) == 0;
      bool before = std::memcmp(current.data() + at, b.before.data() + at, n) == 0;
      bool between = std::memcmp(current.data() + at, middle.data() + at, n) == 0;
      if (!after && !before && !between) {
        const uint64_t where = b.offset + at;
        *error = ERROR_ACCESS_DENIED;
        *message = "volume " + path_ + " was changed since its journal " + journal_path_ +
                   " was written: the " + std::to_string(n) + " bytes at byte " + Hex(where) +
                   " (cluster " + std::to_string(where / identity_.bytes_per_cluster) +
                   ") hold neither what the journal found there nor what it wrote (CRC-32 " +
                   Hex(Crc32(current.data() + at, n)) + ", expected " +
                   Hex(Crc32(b.before.data() + at, n)) + " or " +
                   Hex(Crc32(b.after.data() + at, n)) +
                   "); the journal is not applied and is kept, and the volume is not opened";
        return false;
      }
      all_after = all_after && after;
    }
    if (!all_after) to_write.push_back(&b);
  }
  for (const JournalDataCheck& c : journal.checks) {
    uint32_t crc = 0;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(c.length, 4u << 20)));
    for (uint64_t done = 0; done < c.length; done += chunk.size()) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), c.length - done));
      if (!PreadAll(chunk.data(), n, c.offset + done)) {
        *error = ERROR_READ_FAULT;
        *message = "cannot read " + path_ + " at byte " + Hex(c.offset + done) +
                   " to check its journal " + journal_path_ + ": " + std::strerror(errno) +
                   "; the journal is kept";
        return false;
      }
      crc = Crc32(chunk.data(), n, crc);
    }
    if (crc != c.crc) {
      *error = ERROR_ACCESS_DENIED;
      *message = "volume " + path_ + " was changed since its journal " + journal_path_ +
                 " was written: the " + std::to_string(c.length) + " bytes at byte " +
                 Hex(c.offset) + " (cluster " +
                 std::to_string(c.offset / identity_.bytes_per_cluster) +
                 ") do not hold the data the journal's change relies on (CRC-32 " + Hex(crc) +
                 ", expected " + Hex(c.crc) +
                 "); the journal is not applied and is kept, and the volume is not opened";
      return false;
    }
  }
  if (to_write.empty() && !EnsureWritable(error, message)) {
    return true;  // the change is all there; a later writer retires the journal
  }
  if (!EnsureWritable(error, message)) {
    *message = "the journal " + journal_path_ + " must be applied to " + path_ +
               " before it is used, and " + *message;
    return false;
  }
  // Barrier: the replayed blocks are durable before the journal is retired.
  if (!ApplyInOrder(to_write)) {
    *error = WriteErrorFromErrno(errno);
    *message = "cannot replay the journal " + journal_path_ + ": " + last_message_ +
               "; the journal is kept and the volume is not opened";
    return false;
  }
  // Barrier: the retire is durable before anything else is written.
  if (!RetireJournal() || !SyncFd(journal_fd_)) {
    *error = WriteErrorFromErrno(errno);
    *message = "cannot retire the journal " + journal_path_ + " of " + path_ + ": " +
               std::strerror(errno) + "; it is kept and the volume is not opened";
    return false;
  }
  journal_pending_ = false;
  return true;
}

// Rewrites the journal's header, in place, as retired (no sync).
bool ImageDevice::RetireJournal() {
  std::vector<uint8_t> header = EncodeRetiredHeader(sequence_, identity_, volume_mark_);
  return PwriteAll(journal_fd_, header.data(), header.size(), 0);
}

bool ImageDevice::EnsureWritable(DWORD* error, std::string* message) {
  if (writable_) return true;
  if (foreign()) {
    *error = ERROR_ACCESS_DENIED;
    *message = "volume " + path_ + " belongs to the parent process";
    return false;
  }
  int fd = DeviceOpen(path_, O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    int err = errno;
    *error = IsReadOnlyError(err) ? ERROR_WRITE_PROTECT : ErrorFromErrno(err);
    *message = IsReadOnlyError(err)
                   ? "volume " + path_ + " is read-only (" + std::strerror(err) +
                         "): it is only read, and nothing on it is moved or changed"
                   : "volume " + path_ + " cannot be written (" + std::strerror(err) +
                         "); it is only read";
    last_message_ = *message;
    return false;
  }
  // The name must still lead to the device that is locked.
  struct stat locked {}, now {};
  if (fstat(lock_fd_, &locked) != 0 || fstat(fd, &now) != 0 || locked.st_dev != now.st_dev ||
      locked.st_ino != now.st_ino || locked.st_rdev != now.st_rdev) {
    ::close(fd);
    *error = ERROR_ACCESS_DENIED;
    *message = "volume " + path_ + " was replaced by another file while it was open";
    last_message_ = *message;
    return false;
  }
  int read_only_fd = fd_;
  fd_ = fd;
  if (!OpenJournalForWriting(error, message)) {
    fd_ = read_only_fd;
    ::close(fd);
    last_message_ = *message;
    return false;
  }
  writable_ = true;
  return true;
}

// Opens the journal for writing: created new when there is none (and its
// folder synced, so that the name is as durable as what it holds), else
// opened as the file it is, never through a symlink.
bool ImageDevice::OpenJournalForWriting(DWORD* error, std::string* message) {
  std::error_code ec;
  if (is_block_) {
    std::filesystem::create_directories(std::filesystem::path(journal_path_).parent_path(), ec);
  }
  int fd = DeviceOpen(journal_path_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST) {
    fd = DeviceOpen(journal_path_, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  }
  if (fd < 0) {
    int err = errno;
    *error = err == ELOOP ? ERROR_ACCESS_DENIED
             : IsReadOnlyError(err) ? ERROR_WRITE_PROTECT
                                    : ErrorFromErrno(err);
    *message = "cannot open the journal " + journal_path_ + " of volume " + path_ + ": " +
               (err == ELOOP ? std::string("it is a symbolic link") : std::strerror(err)) +
               "; the volume is only read";
    return false;
  }
  std::string problem = JournalFileProblem(fd);
  if (!problem.empty()) {
    ::close(fd);
    *error = ERROR_ACCESS_DENIED;
    *message = "the journal " + journal_path_ + " of volume " + path_ + " is not used: " + problem +
               "; the volume is only read";
    return false;
  }
  // Barrier: the new journal's name is durable before any journal is in it.
  if (created && !SyncFolderOf(journal_path_)) {
    int err = errno;
    ::close(fd);
    *error = WriteErrorFromErrno(err);
    *message = "cannot sync the folder of the new journal " + journal_path_ + ": " +
               std::strerror(err);
    return false;
  }
  journal_fd_ = fd;
  return true;
}

bool ImageDevice::foreign() const { return OwnProcessId() != owner_pid_; }

ImageDevice::~ImageDevice() {
  overlay_.clear();
  // The read-ahead thread is the parent's: a forked child lets it be.
  if (foreign()) read_ahead_.release();
  read_ahead_.reset();  // before the descriptor it reads ahead on closes
  if (!foreign() && group_pending()) {
    DWORD error = 0;
    if (!CommitGroup(&error)) {
      std::fprintf(stderr, "quarn: %s\n", last_message_.c_str());  // the journal decides
    }
  }
  if (foreign()) {
    if (journal_fd_ >= 0) ::close(journal_fd_);
    if (fd_ >= 0 && fd_ != lock_fd_) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    return;
  }
  if (journal_fd_ >= 0) {
    if (journal_pending_) {
      // Written but not known applied: the next open replays it.
    } else if (volume_marked_) {
      // The retired journal names the volume whose dirty flag is ours.
      SyncFd(journal_fd_);
    } else if (DeviceTruncate(journal_fd_, 0) && SyncFd(journal_fd_)) {
      // Emptied durably first, so that no retired journal can come back.
      DeviceRemove(journal_path_);
    }
    ::close(journal_fd_);
  }
  if (fd_ >= 0) {
    if (direct_unsynced_) SyncFd(fd_);
    if (fd_ != lock_fd_) ::close(fd_);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // also releases the cross-process lock
  ReportDeviceWrites();
  ReportMovedClusters();
}

ntfs_device* ImageDevice::NewLibraryDevice() {
  position_ = 0;
  return ntfs_device_alloc(path_.c_str(), 0, &g_operations, this);
}

void ImageDevice::BeginCapture() {
  overlay_.clear();
  overlay_read_failed_ = false;
  direct_checks_.clear();
  capturing_ = true;
}

void ImageDevice::DiscardCapture() {
  overlay_.clear();
  overlay_read_failed_ = false;
  direct_checks_.clear();
  capturing_ = false;
}

// Notes what a direct write put where, for the next journal's checks; a
// write over an earlier one of the same change drops that one's check.
void ImageDevice::NoteDirectWrite(uint64_t offset, const void* buffer, size_t length) {
  if (!direct_checks_.empty()) {
    JournalDataCheck& last = direct_checks_.back();
    if (last.offset + last.length == offset) {
      last.crc = Crc32(buffer, length, last.crc);
      last.length += length;
      return;
    }
  }
  auto overlapped = [&](const JournalDataCheck& c) {
    return c.offset < offset + length && offset < c.offset + c.length;
  };
  std::erase_if(direct_checks_, overlapped);
  // Data of the group written here before lies in clusters its later changes
  // gave back: the group relies on it no more, and its check would fail.
  std::erase_if(group_checks_, overlapped);
  direct_checks_.push_back(JournalDataCheck{offset, length, Crc32(buffer, length)});
}

void ImageDevice::FailWrite(int err) {
  last_error_ = WriteErrorFromErrno(err);
  last_message_ = std::string("cannot write ") + path_ + " or its journal: " + std::strerror(err);
}

// Ends the capture; FALSE with *error when it cannot join the group (a
// failed device, or a block whose before image could not be read), its
// writes dropped.
BOOL ImageDevice::EndCapture(DWORD* error) {
  capturing_ = false;
  if (failed_) {
    overlay_.clear();
    direct_checks_.clear();
    *error = last_error_ != 0 ? last_error_ : ERROR_WRITE_FAULT;
    return FALSE;
  }
  if (overlay_read_failed_) {
    overlay_.clear();
    direct_checks_.clear();
    overlay_read_failed_ = false;
    *error = ERROR_READ_FAULT;
    last_message_ = "cannot read " + path_ + " to journal a change";
    return FALSE;
  }
  MergeCaptureIntoGroup();
  return TRUE;
}

// The capture's blocks go over the group's: a block the group holds keeps
// its before image (what the volume holds durably) and takes the capture's
// after image.
void ImageDevice::MergeCaptureIntoGroup() {
  for (auto& [index, block] : overlay_) {
    auto it = group_.find(index);
    if (it == group_.end()) {
      group_.emplace(index, std::move(block));
    } else {
      it->second.after = std::move(block.after);
    }
  }
  overlay_.clear();
  for (const JournalDataCheck& c : direct_checks_) group_direct_bytes_ += c.length;
  group_checks_.insert(group_checks_.end(), direct_checks_.begin(), direct_checks_.end());
  direct_checks_.clear();
}

BOOL ImageDevice::CommitCapture(DWORD* error) {
  // A capture that wrote nothing (an inode closed clean) has nothing to make
  // durable: the group stays open for the moves still to come.
  const bool empty = overlay_.empty() && direct_checks_.empty() && !overlay_read_failed_;
  if (!EndCapture(error)) return FALSE;
  if (empty) return TRUE;
  return CommitGroup(error);
}

BOOL ImageDevice::CommitCaptureToGroup(DWORD* error) {
  const bool first = !group_pending();
  if (!EndCapture(error)) return FALSE;
  const auto now = std::chrono::steady_clock::now();
  if (first) group_started_ = now;
  ++group_changes_;
  if (group_changes_ >= kGroupChanges || group_direct_bytes_ >= kGroupDirectBytes ||
      now - group_started_ >= kGroupAge) {
    return CommitGroup(error);
  }
  return TRUE;
}

BOOL ImageDevice::CommitGroup(DWORD* error) {
  group_changes_ = 0;
  group_direct_bytes_ = 0;
  if (failed_) {
    group_.clear();
    group_checks_.clear();
    *error = last_error_ != 0 ? last_error_ : ERROR_WRITE_FAULT;
    return FALSE;
  }
  // Barrier 1: the data a change refers to is durable before the change is.
  if (direct_unsynced_) {
    if (!SyncFd(fd_)) {
      FailWrite(errno);
      group_.clear();
      group_checks_.clear();
      *error = last_error_;
      return FALSE;
    }
    direct_unsynced_ = false;
  }
  if (group_.empty()) {
    group_checks_.clear();
    return TRUE;
  }
  if (!EnsureWritable(error, &last_message_)) {
    group_.clear();
    group_checks_.clear();
    return FALSE;
  }

  std::vector<JournalBlock> blocks;
  for (auto it = group_.begin(); it != group_.end(); ++it) {
    const bool in_bitmap = InAllocationBitmap(it->first * kBlock);
    if (blocks.empty() || blocks.back().offset + blocks.back().after.size() != it->first * kBlock ||
        blocks.back().allocation_bitmap != in_bitmap) {
      blocks.push_back(JournalBlock{it->first * kBlock, {}, {}, in_bitmap});
    }
    JournalBlock& b = blocks.back();
    b.before.insert(b.before.end(), it->second.before.begin(), it->second.before.end());
    b.after.insert(b.after.end(), it->second.after.begin(), it->second.after.end());
  }
  group_.clear();
  // The last block of the volume may be partial.
  for (JournalBlock& b : blocks) {
    if (b.offset + b.after.size() > size_) {
      b.before.resize(static_cast<size_t>(size_ - b.offset));
      b.after.resize(static_cast<size_t>(size_ - b.offset));
    }
  }

  // Barrier 2: the whole journal is durable before any block of it is
  // applied; a journal cut short by a stop never passes its checksums.
  std::vector<JournalDataCheck> checks = std::move(group_checks_);
  group_checks_.clear();
  std::vector<uint8_t> body, commit;
  EncodeJournal(++sequence_, identity_, volume_mark_, blocks, checks, &body, &commit);
  if (!PwriteAll(journal_fd_, body.data(), body.size(), 0) ||
      !PwriteAll(journal_fd_, commit.data(), commit.size(), body.size()) ||
      !DeviceTruncate(journal_fd_, body.size() + commit.size()) ||
      !SyncFd(journal_fd_)) {
    FailWrite(errno);
    // Nothing reached the volume; the journal goes back to retired, so that
    // the half journal is never replayed and the volume stays named.
    if (RetireJournal()) SyncFd(journal_fd_);
    *error = last_error_;
    return FALSE;
  }
  journal_pending_ = true;
  journal_names_volume_ = true;
  retired_unsynced_.clear();  // the new journal replaced the old one durably

  // Barrier 3: the change is durable on the volume before its journal goes.
  std::vector<const JournalBlock*> to_write;
  for (const JournalBlock& b : blocks) to_write.push_back(&b);
  if (!ApplyInOrder(to_write)) {
    failed_ = true;  // the journal stays and is replayed on the next open
    *error = last_error_;
    return FALSE;
  }
  // Barrier 4 (lazy): the retire is synced before a direct write overlaps
  // the journal's blocks, or at close. Lost, it leaves the journal pending
  // with every block at its after image: replaying it changes nothing.
  if (!RetireJournal()) {
    FailWrite(errno);
    failed_ = true;
    *error = last_error_;
    return FALSE;
  }
  journal_pending_ = false;
  for (const JournalBlock& b : blocks) {
    retired_unsynced_.emplace_back(b.offset, b.offset + b.after.size());
  }
  for (const JournalDataCheck& c : checks) {
    retired_unsynced_.emplace_back(c.offset, c.offset + c.length);
  }
  return TRUE;
}

// Three steps, each synced before the next begins, so that between any two
// writes the volume is sound for every driver that ignores the journal: no
// cluster in use is ever marked free (at worst one is marked in use that no
// file holds), and no record points at data not yet written (that data was
// synced before the journal was written). Blocks that must change together
// (a new extension record and the list naming it) are not covered: device.h.
bool ImageDevice::ApplyInOrder(const std::vector<const JournalBlock*>& blocks) {
  std::vector<std::vector<uint8_t>> middles(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i]->allocation_bitmap) middles[i] = blocks[i]->BothStatesInUse();
  }
  // Writes the image image_of(i) names for each block i (none: nullptr),
  // in order; then syncs, when anything was written.
  auto step = [&](auto&& image_of) {
    bool wrote = false;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const std::vector<uint8_t>* image = image_of(i);
      if (image == nullptr) continue;
      if (!PwriteAll(fd_, image->data(), image->size(), blocks[i]->offset)) {
        const int err = errno;
        FailWrite(err);
        last_message_ += " (at byte " + Hex(blocks[i]->offset) + ")";
        errno = err;
        return false;
      }
      wrote = true;
    }
    if (wrote && !SyncFd(fd_)) {
      const int err = errno;
      FailWrite(err);
      errno = err;
      return false;
    }
    return true;
  };
  using Image = const std::vector<uint8_t>*;
  // 1. The allocation bitmaps with every cluster of both states in use: the
  //    targets taken, the sources still held.
  // 2. Every other block: the records (and their mirror) point at the new
  //    clusters.
  // 3. The allocation bitmaps as the change leaves them: the sources given
  //    back.
  return step([&](size_t i) -> Image { return blocks[i]->allocation_bitmap ? &middles[i] : nullptr; }) &&
         step([&](size_t i) -> Image { return blocks[i]->allocation_bitmap ? nullptr : &blocks[i]->after; }) &&
         step([&](size_t i) -> Image {
           return blocks[i]->allocation_bitmap && blocks[i]->after != middles[i] ? &blocks[i]->after
                                                                                 : nullptr;
         });
}

bool ImageDevice::InAllocationBitmap(uint64_t offset) const {
  for (const auto& [first, last] : allocation_bitmaps_) {
    if (offset >= first && offset < last) return true;
  }
  return false;
}

bool ImageDevice::OverlapsRetired(uint64_t offset, size_t length) const {
  for (const auto& [first, last] : retired_unsynced_) {
    if (offset < last && first < offset + length) return true;
  }
  return false;
}

bool ImageDevice::OverlapsGroup(uint64_t offset, size_t length) const {
  auto it = group_.lower_bound(offset / kBlock);
  return it != group_.end() && it->first * kBlock < offset + length;
}

bool ImageDevice::PwriteAll(int fd, const void* buffer, size_t length, uint64_t offset) {
  if (foreign()) {
    errno = EBADF;  // a forked child never writes its parent's volume
    return false;
  }
  if (!writable_ && fd == fd_) {
    errno = EROFS;  // opened for reading only
    return false;
  }
  if (fd != fd_) return DeviceWrite(fd, buffer, length, offset);
  if (!DeviceWrite(fd, buffer, length, offset)) {
    DropCachedPages(offset, length);  // what the file holds there is not known
    return false;
  }
  // The file holds the written bytes now, and so do its cached pages: the
  // records and bitmap blocks a group writes are read again by the next moves.
  ForEachCachedPage(offset, length, [&](CachedPage& page) {
    const uint64_t page_start = page.index * kCachedPage;
    const uint64_t from = std::max(page_start, offset);
    const uint64_t to = std::min(page_start + kCachedPage, offset + length);
    std::memcpy(page.bytes.data() + (from - page_start),
                static_cast<const uint8_t*>(buffer) + (from - offset), to - from);
    return false;
  });
  return true;
}

template <class Visit>
void ImageDevice::ForEachCachedPage(uint64_t offset, size_t length, Visit visit) {
  if (length == 0) return;
  const uint64_t first = offset / kCachedPage;
  const uint64_t last = (offset + length - 1) / kCachedPage;
  // A long range (moved data) walks the cached pages, a short one its own.
  if (last - first >= page_slots_.size()) {
    for (auto page = cached_pages_.begin(); page != cached_pages_.end();) {
      if (page->index >= first && page->index <= last && visit(*page)) {
        page_slots_.erase(page->index);
        page = cached_pages_.erase(page);
      } else {
        ++page;
      }
    }
    return;
  }
  for (uint64_t index = first; index <= last; ++index) {
    auto found = page_slots_.find(index);
    if (found == page_slots_.end() || !visit(*found->second)) continue;
    cached_pages_.erase(found->second);
    page_slots_.erase(found);
  }
}

void ImageDevice::DropCachedPages(uint64_t offset, size_t length) {
  ForEachCachedPage(offset, length, [](CachedPage&) { return true; });
}

// A read inside one page that lies wholly within the image is served from
// the page's copy, read whole the first time (unless keep_page is false);
// any other read goes to the file.
bool ImageDevice::PreadAll(void* buffer, size_t length, uint64_t offset, bool keep_page) {
  if (length == 0) return true;
  const uint64_t index = offset / kCachedPage;
  if ((offset + length - 1) / kCachedPage != index || (index + 1) * kCachedPage > size_) {
    return PreadFromFile(buffer, length, offset);
  }
  auto found = page_slots_.find(index);
  if (found != page_slots_.end()) {
    cached_pages_.splice(cached_pages_.begin(), cached_pages_, found->second);
  } else if (!keep_page) {
    return PreadFromFile(buffer, length, offset);
  } else {
    if (cached_pages_.size() < kCachedPages) {
      cached_pages_.emplace_front();
    } else {
      cached_pages_.splice(cached_pages_.begin(), cached_pages_, std::prev(cached_pages_.end()));
      page_slots_.erase(cached_pages_.front().index);
    }
    CachedPage& page = cached_pages_.front();
    page.index = UINT64_MAX;
    if (!PreadFromFile(page.bytes.data(), kCachedPage, index * kCachedPage)) {
      cached_pages_.pop_front();
      return false;
    }
    page.index = index;
    found = page_slots_.emplace(index, cached_pages_.begin()).first;
  }
  std::memcpy(buffer, found->second->bytes.data() + (offset - index * kCachedPage), length);
  return true;
}

bool ImageDevice::PreadFromFile(void* buffer, size_t length, uint64_t offset) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      std::memset(p + done, 0, length - done);  // past the end reads as zeros
      if (offset + length <= size_) {
        errno = EIO;
        return false;
      }
      return true;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ImageDevice::ReadAt(uint64_t offset, void* buffer, size_t length) {
  return ReadLayered(offset, buffer, length, true);
}

bool ImageDevice::ReadAtWithoutCaching(uint64_t offset, void* buffer, size_t length) {
  return ReadLayered(offset, buffer, length, false);
}

bool ImageDevice::ReadLayered(uint64_t offset, void* buffer, size_t length, bool keep_page) {
  if (offset > size_ || length > size_ - offset) {
    errno = EINVAL;
    return false;
  }
  if (!PreadAll(buffer, length, offset, keep_page)) return false;
  if (length == 0) return true;
  auto* out = static_cast<uint8_t*>(buffer);
  for (const Overlay* layer : {&group_, &overlay_}) {  // the capture's writes are the later ones
    for (auto it = layer->lower_bound(offset / kBlock);
         it != layer->end() && it->first * kBlock < offset + length; ++it) {
      uint64_t block_start = it->first * kBlock;
      uint64_t from = std::max(block_start, offset);
      uint64_t to = std::min(block_start + kBlock, offset + length);
      std::memcpy(out + (from - offset), it->second.after.data() + (from - block_start), to - from);
    }
  }
  return true;
}

bool ImageDevice::ReadDurable(uint64_t offset, void* buffer, size_t length) {
  if (offset > size_ || length > size_ - offset) {
    errno = EINVAL;
    return false;
  }
  return PreadAll(buffer, length, offset);
}

// The pages come from the file whatever the overlays hold, as a read of the
// range would read them before laying the overlays over them.
void ImageDevice::ReadAhead(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  if (foreign()) return;
  std::vector<std::pair<uint64_t, uint64_t>> inside;
  inside.reserve(ranges.size());
  for (const auto& [offset, length] : ranges) {
    if (offset < size_ && length != 0) inside.emplace_back(offset, std::min(length, size_ - offset));
  }
  if (inside.empty()) return;
  if (read_ahead_ == nullptr) read_ahead_ = std::make_unique<ReadAheadQueue>(lock_fd_);
  read_ahead_->Add(inside);
}

// A block is read from the volume when the capture first touches it: that
// is its before image in the journal. A block that cannot be read fails the
// capture's commit.
void ImageDevice::OverlayWrite(const void* buffer, size_t length, uint64_t offset) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (uint64_t index = offset / kBlock; index * kBlock < offset + length; ++index) {
    auto it = overlay_.find(index);
    if (it == overlay_.end()) {
      OverlayBlock block;
      auto in_group = group_.find(index);
      if (in_group != group_.end()) {
        block.before = in_group->second.after;  // what the library last saw there
      } else {
        block.before.resize(kBlock);
        if (!PreadAll(block.before.data(), kBlock, index * kBlock)) overlay_read_failed_ = true;
      }
      block.after = block.before;
      it = overlay_.emplace(index, std::move(block)).first;
    }
    uint64_t block_start = index * kBlock;
    uint64_t from = std::max(block_start, offset);
    uint64_t to = std::min(block_start + kBlock, offset + length);
    std::memcpy(it->second.after.data() + (from - block_start), in + (from - offset), to - from);
  }
}

bool ImageDevice::WriteDirect(uint64_t offset, const void* buffer, size_t length) {
  if (failed_) {
    errno = EIO;
    return false;
  }
  if (offset > size_ || length > size_ - offset) {
    errno = EINVAL;
    last_error_ = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (discard_writes_) return true;
  auto it = overlay_.lower_bound(offset / kBlock);
  if (it != overlay_.end() && it->first * kBlock < offset + length) {
    errno = EINVAL;  // would be shadowed by the capture: a fault of the caller
    last_error_ = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (!EnsureWritable(&last_error_, &last_message_)) {
    errno = EROFS;
    return false;
  }
  // A write the group could be harmed by waits for the group to be durable:
  // the library writing outside a change, or data where the group has a block.
  if (group_pending() && (!capturing_ || OverlapsGroup(offset, length))) {
    DWORD error = ERROR_SUCCESS;
    if (!CommitGroup(&error)) {
      last_error_ = error;
      errno = EIO;
      return false;
    }
  }
  if (OverlapsRetired(offset, length)) {
    if (!SyncFd(journal_fd_)) {
      FailWrite(errno);
      return false;
    }
    retired_unsynced_.clear();
  }
  if (!PwriteAll(fd_, buffer, length, offset)) {
    FailWrite(errno);
    return false;
  }
  NoteDirectWrite(offset, buffer, length);
  direct_unsynced_ = true;
  return true;
}

bool ImageDevice::SyncData() {
  if (!direct_unsynced_) return true;
  if (!SyncFd(fd_)) {
    FailWrite(errno);
    return false;
  }
  direct_unsynced_ = false;
  return true;
}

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
  if (start > size_ || length > size_ - start) {
    errno = ENOSPC;
    return -1;
  }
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
  if (capturing_ || discard_writes_) return 0;
  if (!SyncData()) {
    errno = EIO;
    return -1;
  }
  return 0;
}

int ImageDevice::LibStat(struct stat* st) { return fstat(fd_, st); }

int ImageDevice::LibIoctl(unsigned long request, void* argp) {
  if (!is_block_) {
    errno = ENOTTY;
    return -1;
  }
  return ::ioctl(fd_, request, argp);
}

}  // namespace quarn::ntfs
