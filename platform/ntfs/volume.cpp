/*
 * Mounts an NTFS volume through the library over an ImageDevice that captures writes into a
 * journal. It keeps weak caches of open inodes by record number, and of each inode's attributes by
 * type and name, so callers share one library object each. Changes run in ChangeScopes. The
 * outermost scope marks the volume dirty once and captures the library's writes. At commit it
 * syncs dirty inodes and commits the capture. A failed or abandoned change discards the capture
 * and remounts, so the library's memory follows the disk again. System inodes and attributes
 * belong to the library's ntfs_volume and are never closed here.
 */
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "files/mounted_volumes.h"
#include "ntfs/allocation_bitmaps.h"
#include "ntfs/volume_impl.h"
#include "ntfs/volume_mark.h"
#include "win/errors.h"

namespace quarn::ntfs {

namespace {

// True when the base record, the attribute list or any extent record is dirty, so ntfs_inode_sync
// runs only when it has something to write.
bool NeedsSync(ntfs_inode* ni) {
  if (NInoDirty(ni) || NInoAttrListDirty(ni)) return true;
  for (s32 i = 0; i < ni->nr_extents; ++i) {
    if (NInoDirty(ni->extent_nis[i])) return true;
  }
  return false;
}

// Closes a library inode inside a capture, so that whatever it still had to
// write goes through the journal.
void CloseInodeJournaled(ImageDevice& device, ntfs_inode* ni) {
  // Inside an open change, the close's writes join that capture. Otherwise the close commits a
  // capture of its own, and its error is ignored.
  bool own_capture = !device.capturing();
  if (own_capture) device.BeginCapture();
  ntfs_inode_close(ni);
  if (own_capture) {
    DWORD error = 0;
    device.CommitCapture(&error);
  }
}

}  // namespace

// Maps the unnamed $DATA or $BITMAP of $MFT, $MFTMirr and $Bitmap to the library's own attribute
// objects. Anything else answers null, and callers open it with ntfs_attr_open.
ntfs_attr* SystemAttribute(ntfs_volume* vol, uint64_t mft_number, ATTR_TYPES type,
                           const std::u16string& name) {
  if (!name.empty()) return nullptr;
  if (mft_number == FILE_MFT && type == AT_DATA) return vol->mft_na;
  if (mft_number == FILE_MFT && type == AT_BITMAP) return vol->mftbmp_na;
  if (mft_number == FILE_MFTMirr && type == AT_DATA) return vol->mftmirr_na;
  if (mft_number == FILE_Bitmap && type == AT_DATA) return vol->lcnbmp_na;
  return nullptr;
}

// ---------------------------------------------------------------- Volume

std::shared_ptr<Volume> Volume::Acquire(const std::string& device_path, DWORD* error) {
  // MountedVolumes shares one VolumeImpl per device path. The lambda mounts a new one, and a
  // refused mount answers null.
  return MountedVolumes<VolumeImpl>::Acquire(
      device_path, error,
      [](std::unique_ptr<ImageDevice> device, DWORD* mount_error, std::string* message) {
        auto volume = std::make_shared<VolumeImpl>();
        if (!volume->Mount(std::move(device), mount_error, message)) volume.reset();
        return volume;
      });
}

bool Volume::IsHeld(const std::string& device_path) {
  return MountedVolumes<VolumeImpl>::Holds(device_path);
}

// The order is: capture, mount, dirty-flag check, boot sector, commit. Every refusal discards the
// capture, so a refused volume gets none of the mount's writes.
bool VolumeImpl::Mount(std::unique_ptr<ImageDevice> device, DWORD* error, std::string* message) {
  device_ = std::move(device);
  const std::string& path = device_->path();
  // Whatever the library writes while mounting goes through the journal, and
  // is dropped when the volume is refused.
  device_->BeginCapture();
  ntfs_device* dev = device_->NewLibraryDevice();
  if (dev == nullptr) {
    device_->DiscardCapture();
    *error = ERROR_NOT_ENOUGH_MEMORY;
    *message = "out of memory mounting " + path;
    return false;
  }
  vol_ = ntfs_device_mount(dev, NTFS_MNT_NONE);
  if (vol_ == nullptr) {
    // errno is saved before the cleanup calls below can change it.
    int err = errno;
    device_->DiscardCapture();
    // With no mounted volume to own it, the library device is closed and freed here.
    if (NDevOpen(dev)) dev->d_ops->close(dev);
    ntfs_device_free(dev);
    switch (err) {
      case EPERM:
        *error = ERROR_ACCESS_DENIED;
        *message = "volume " + path + " holds a hibernated Windows; it is left alone";
        break;
      case EOPNOTSUPP:
        *error = ERROR_ACCESS_DENIED;
        *message = "volume " + path +
                   " was not shut down cleanly by Windows (its log is not empty); it is left "
                   "alone";
        break;
      case EBUSY:
        *error = ERROR_SHARING_VIOLATION;
        *message = "volume " + path + " is busy";
        break;
      case EINVAL:
        *error = ERROR_UNRECOGNIZED_VOLUME;
        *message = "volume " + path + " holds no NTFS file system";
        break;
      default:
        *error = ERROR_UNRECOGNIZED_VOLUME;
        *message = "volume " + path + " is not a usable NTFS volume: " + std::strerror(err);
        break;
    }
    return false;
  }
  // The dirty flag is this layer's own when a journal naming the volume is
  // beside it (a run stopped before it could clear it) and the $Volume
  // record is still as the layer wrote it with the flag (volume_mark.h):
  // the journal is dealt with and the volume may be used. Any other dirty
  // flag asks for a check.
  const bool dirty = (vol_->flags & VOLUME_IS_DIRTY) != 0;
  uint32_t mark = 0;
  // The mark is this layer's only when all of these hold: dirty, a journal naming the volume, a
  // readable mark, and that mark equal to the journal's. A mark that cannot be read counts as
  // foreign.
  marked_ = dirty && device_->journal_names_volume() && ReadVolumeMark(*device_, vol_, &mark) &&
            mark == device_->volume_mark();
  device_->set_volume_marked(marked_);
  if (dirty && !marked_) {
    device_->DiscardCapture();
    // Writes are dropped while unmounting, so a refused volume is left as it was found.
    device_->SetDiscardWrites(true);
    ntfs_umount(vol_, TRUE);
    vol_ = nullptr;
    device_->SetDiscardWrites(false);
    *error = ERROR_ACCESS_DENIED;
    *message = "volume " + path + " is marked dirty (Windows wants to check it); it is left alone";
    return false;
  }
  NTFS_BOOT_SECTOR boot;
  // The serial number is read from the boot sector itself.
  if (!device_->ReadAt(0, &boot, sizeof boot)) {
    device_->DiscardCapture();
    *error = ERROR_READ_FAULT;
    *message = "cannot read the boot sector of " + path;
    return false;
  }
  bytes_per_sector_ = vol_->sector_size;
  bytes_per_cluster_ = vol_->cluster_size;
  total_clusters_ = static_cast<uint64_t>(vol_->nr_clusters);
  serial_number_ = le64_to_cpu(boot.volume_serial_number);
  // If the mount's writes cannot be committed, broken_ makes later OpenInode calls answer
  // ERROR_NOT_READY.
  if (!device_->CommitCapture(error)) {
    *message = "cannot write the mount changes of " + path;
    broken_ = true;
    return false;
  }
  return true;
}

// Skipped after ShutdownForExit and in a forked child. Cached inodes close for good first, then
// the mark is cleared, then unmounting runs in a capture so its writes go through the journal.
VolumeImpl::~VolumeImpl() {
  if (shut_down_ || vol_ == nullptr || device_->foreign()) return;
  CloseCached(true);
  Unmark();
  device_->BeginCapture();
  ntfs_umount(vol_, FALSE);
  vol_ = nullptr;
  DWORD error = 0;
  device_->CommitCapture(&error);
  device_.reset();
}

void VolumeImpl::ShutdownForExit() {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  if (shut_down_) return;
  if (device_ != nullptr && device_->foreign()) return;  // a forked child: the parent's volume
  if (vol_ != nullptr) {
    // The changes committed to the group were answered: they become
    // durable. A change this very thread left open is not completed: it is
    // dropped and the volume keeps its state from before it.
    DWORD group_error = 0;
    if (!device_->CommitGroup(&group_error)) ReportVolumeProblem(device_->last_message());
    // A capture still open here is a change left unfinished on this thread.
    bool abandoned = device_->capturing();
    device_->DiscardCapture();
    // With writes dropped, closing and unmounting cannot put half a change on the disk.
    if (abandoned) device_->SetDiscardWrites(true);
    CloseCached(true);
    if (!abandoned) Unmark();  // an abandoned change leaves the volume marked
    if (!abandoned) device_->BeginCapture();
    ntfs_umount(vol_, TRUE);
    vol_ = nullptr;
    DWORD error = 0;
    if (!abandoned) device_->CommitCapture(&error);
  }
  shut_down_ = true;
  device_.reset();
  // This thread keeps the mutex, so any other thread that takes the volume's lock waits from here
  // on.
  exit_lock_ = std::move(lock);  // nothing runs on this volume any more
}

// A live cached Inode is answered as is. An expired entry is replaced. System inodes come from the
// library's volume instead of being opened.
std::shared_ptr<Inode> VolumeImpl::OpenInode(uint64_t mft_number, DWORD* error) {
  auto lock = Lock();
  if (broken() || shut_down_) {
    *error = ERROR_NOT_READY;
    return nullptr;
  }
  auto found = inodes_.find(mft_number);
  if (found != inodes_.end()) {
    if (auto inode = found->second.lock()) return inode;
  }
  ntfs_inode* ni = SystemInode(mft_number);
  if (ni == nullptr) {
    ni = ntfs_inode_open(vol_, static_cast<MFT_REF>(mft_number));
    if (ni == nullptr) {
      *error = errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    // An extension record is closed again at once and treated as missing.
    if (ni->mrec->base_mft_record != 0) {  // an extension record is no file
      CloseInodeJournaled(*device_, ni);
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
  }
  // The map holds a weak pointer; ForgetInode erases it when the InodeImpl dies.
  auto inode = std::make_shared<InodeImpl>(shared_from_this(), mft_number, ni);
  inodes_[mft_number] = inode;
  return inode;
}

ntfs_inode* VolumeImpl::TakeInode(std::shared_ptr<Inode> inode, DWORD* error) {
  auto lock = Lock();
  auto impl = std::dynamic_pointer_cast<InodeImpl>(inode);
  // The caller's reference is dropped first, so use_count counts only handles and attributes,
  // which hold their inode.
  inode.reset();
  if (!impl || &impl->volume() != this) {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (SystemInode(impl->mft_number()) != nullptr) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // Our reference is the one left when no handle and no attribute holds it.
  if (impl.use_count() != 1) {
    *error = ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  // Release sets closed_for_good_, so the InodeImpl never reopens the inode, and its destructor
  // finds ni_ null and closes nothing.
  ntfs_inode* ni = impl->Release();
  if (ni == nullptr) {
    *error = ERROR_NOT_READY;
    return nullptr;
  }
  uint64_t number = impl->mft_number();
  impl.reset();
  inodes_.erase(number);
  return ni;
}

ntfs_inode* VolumeImpl::SystemInode(uint64_t mft_number) {
  if (vol_ == nullptr) return nullptr;
  switch (mft_number) {
    case FILE_MFT:
      return vol_->mft_ni;
    case FILE_MFTMirr:
      return vol_->mftmirr_ni;
    case FILE_Volume:
      return vol_->vol_ni;
    case FILE_Bitmap:
      return vol_->lcnbmp_ni;
    case FILE_Secure:
      return vol_->secure_ni;
    default:
      return nullptr;
  }
}

// Only an expired entry is erased. A new Inode opened meanwhile under the same number stays.
void VolumeImpl::ForgetInode(uint64_t mft_number) {
  auto found = inodes_.find(mft_number);
  if (found != inodes_.end() && found->second.expired()) inodes_.erase(found);
}

// Reads past the device's cache.
BOOL VolumeImpl::ReadRaw(uint64_t offset, void* buffer, size_t length, DWORD* error) {
  auto lock = Lock();
  if (device_ == nullptr || !device_->ReadAtWithoutCaching(offset, buffer, length)) {
    *error = device_ == nullptr ? ERROR_NOT_READY : ERROR_READ_FAULT;
    return FALSE;
  }
  return TRUE;
}

void VolumeImpl::ReadAhead(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  auto lock = Lock();
  if (device_ != nullptr) device_->ReadAhead(ranges);
}

// Live inodes are collected first, so the map is not walked while the calls below run.
bool VolumeImpl::SyncDirty() {
  bool ok = true;
  std::vector<std::shared_ptr<InodeImpl>> live;
  for (auto& [number, weak] : inodes_) {
    if (auto inode = weak.lock()) live.push_back(inode);
  }
  for (auto& inode : live) inode->SyncIfDirty(&ok);
  // SyncIfDirty skips system inodes; they are synced here.
  ntfs_inode* system[] = {vol_->mft_ni, vol_->mftmirr_ni, vol_->lcnbmp_ni, vol_->vol_ni,
                          vol_->secure_ni};
  for (ntfs_inode* ni : system) {
    if (ni != nullptr && NeedsSync(ni) && ntfs_inode_sync(ni) != 0) ok = false;
  }
  return ok;
}

// With for_good false, the inodes reopen lazily through InodeImpl::inode after a remount.
void VolumeImpl::CloseCached(bool for_good) {
  std::vector<std::shared_ptr<InodeImpl>> live;
  for (auto& [number, weak] : inodes_) {
    if (auto inode = weak.lock()) live.push_back(inode);
  }
  for (auto& inode : live) inode->Close(for_good);
}

// The capture is discarded, and writes are dropped while cached inodes close and the volume
// unmounts. The volume is then mounted again inside a fresh capture. Any failure sets broken_.
bool VolumeImpl::Remount() {
  device_->DiscardCapture();
  device_->SetDiscardWrites(true);
  CloseCached(false);
  if (vol_ != nullptr) ntfs_umount(vol_, TRUE);
  vol_ = nullptr;
  device_->SetDiscardWrites(false);
  ++generation_;
  // Kept folder places may name folders the abandoned change created or removed.
  folder_places_.Forget();  // names the abandoned change added or took away come back
  device_->BeginCapture();
  ntfs_device* dev = device_->NewLibraryDevice();
  vol_ = dev == nullptr ? nullptr : ntfs_device_mount(dev, NTFS_MNT_NONE);
  if (vol_ == nullptr) {
    device_->DiscardCapture();
    if (dev != nullptr) {
      if (NDevOpen(dev)) dev->d_ops->close(dev);
      ntfs_device_free(dev);
    }
    broken_ = true;
    ReportVolumeProblem("volume " + device_->path() +
                        " could not be mounted again after a failed change");
    return false;
  }
  DWORD error = 0;
  if (!device_->CommitCapture(&error)) {
    broken_ = true;
    return false;
  }
  return true;
}

void VolumeImpl::AbandonChange() {
  if (!Remount()) return;
}

// ---------------------------------------------------------------- scopes

namespace {

// Holds the volume lock for its whole life. outer_ is true only for the outermost scope, the one
// that commits.
class ChangeScopeImpl : public ChangeScope {
 public:
  explicit ChangeScopeImpl(std::shared_ptr<VolumeImpl> volume)
      : volume_(std::move(volume)), lock_(volume_->Lock()), outer_(volume_->EnterScope()) {}

  // An inner scope ended without commit makes the outer commit fail with ERROR_GEN_FAILURE. The
  // outer scope ended without commit abandons the change and remounts.
  ~ChangeScopeImpl() override {
    if (done_) return;
    if (outer_) {
      volume_->LeaveInner(false);
      volume_->AbandonChange();
    } else {
      volume_->LeaveInner(false);
    }
  }

  BOOL Commit(DWORD* error) override { return Finish(error, false); }
  BOOL CommitGrouped(DWORD* error) override { return Finish(error, true); }

 private:
  // Ends the scope: an inner scope hands its changes to the outer one, the
  // outer one commits them (grouped or at once). FALSE with
  // ERROR_INVALID_FUNCTION for a scope that was ended already.
  BOOL Finish(DWORD* error, bool grouped) {
    if (done_) {
      *error = ERROR_INVALID_FUNCTION;
      return FALSE;
    }
    done_ = true;
    if (!outer_) {
      volume_->LeaveInner(true);
      return TRUE;
    }
    return volume_->CommitOuter(error, grouped);
  }

  std::shared_ptr<VolumeImpl> volume_;
  // Declared before outer_, so the lock is taken before EnterScope runs.
  std::unique_lock<std::recursive_mutex> lock_;
  bool outer_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<ChangeScope> VolumeImpl::BeginChange() {
  return std::make_unique<ChangeScopeImpl>(shared_from_this());
}

// Only the outermost scope sets up the change. A refusal from PrepareWrites is kept and given out
// at commit. On a broken or shut-down volume no capture is begun.
bool VolumeImpl::EnterScope() {
  if (++scope_depth_ > 1) return false;
  inner_failed_ = false;
  scope_refusal_ = ERROR_SUCCESS;
  if (!broken() && !shut_down_) {
    device_->SetAllocationBitmaps(AllocationBitmapRanges(vol_));
    scope_refusal_ = PrepareWrites();
    device_->BeginCapture();
  }
  return true;
}

// Answers at once when the volume is already marked and writable. A refusal from EnsureWritable is
// kept and returned from then on.
DWORD VolumeImpl::PrepareWrites() {
  auto lock = Lock();
  if (broken() || shut_down_) return ERROR_NOT_READY;
  if (marked_ && device_->writable()) return ERROR_SUCCESS;
  if (write_refusal_ != ERROR_SUCCESS) return write_refusal_;
  if (device_->capturing()) return ERROR_INVALID_FUNCTION;  // called inside a change
  DWORD error = ERROR_SUCCESS;
  std::string message;
  if (!device_->EnsureWritable(&error, &message)) {
    write_refusal_ = error;  // said once; every later change gets the same answer
    ReportVolumeProblem(message);
    return error;
  }
  if (marked_) return ERROR_SUCCESS;
  // The mark is a change of its own, durable before any other: a volume
  // whose later change is half applied always carries it.
  device_->BeginCapture();
  StampVolumeRecord(vol_);
  // The mark is read back and handed to the device, so a later Mount can tell this layer's dirty
  // flag from a foreign one.
  uint32_t mark = 0;
  if (ntfs_volume_write_flags(vol_, static_cast<le16>(vol_->flags | VOLUME_IS_DIRTY)) != 0) {
    error = ERROR_WRITE_FAULT;
  } else if (!ReadVolumeMark(*device_, vol_, &mark)) {
    error = ERROR_READ_FAULT;
  } else if (device_->set_volume_mark(mark); !device_->CommitCapture(&error)) {
    ReportVolumeProblem("cannot mark volume " + device_->path() +
                        " dirty before changing it: " + device_->last_message());
  }
  // On any failure, the remount rolls the library's in-memory flags back to the disk.
  if (error != ERROR_SUCCESS) {
    device_->DiscardCapture();
    Remount();
    return error;
  }
  marked_ = true;
  device_->set_volume_marked(true);
  return ERROR_SUCCESS;
}

// Clears the dirty flag in a capture of its own. Nothing happens when the volume is unmarked, the
// device is read-only or the volume is broken.
void VolumeImpl::Unmark() {
  if (!marked_ || !device_->writable() || broken()) return;
  device_->BeginCapture();
  if (ntfs_volume_write_flags(vol_, static_cast<le16>(vol_->flags & ~VOLUME_IS_DIRTY)) != 0) {
    device_->DiscardCapture();
    return;
  }
  DWORD error = ERROR_SUCCESS;
  if (!device_->CommitCapture(&error)) return;  // the journal decides; the mark stays
  marked_ = false;
  device_->set_volume_marked(false);
}

void VolumeImpl::LeaveInner(bool committed) {
  if (!committed) inner_failed_ = true;
  --scope_depth_;
}

// The depth drops first, so the scope ends even on failure. The checks run in order: refusal, a
// failed inner scope, then the sync. Each of these abandons the change.
BOOL VolumeImpl::CommitOuter(DWORD* error, bool grouped) {
  --scope_depth_;
  if (broken() || shut_down_) {
    *error = ERROR_NOT_READY;
    return FALSE;
  }
  if (scope_refusal_ != ERROR_SUCCESS) {
    AbandonChange();
    *error = scope_refusal_;
    return FALSE;
  }
  if (inner_failed_) {
    AbandonChange();
    *error = ERROR_GEN_FAILURE;
    return FALSE;
  }
  // This writes the library's dirty records and run lists into the capture before it is committed.
  if (!SyncDirty()) {
    AbandonChange();
    *error = ERROR_WRITE_FAULT;
    return FALSE;
  }
  // A grouped commit is made durable later, by CommitGroup or ShutdownForExit.
  if (!(grouped ? device_->CommitCaptureToGroup(error) : device_->CommitCapture(error))) {
    // The journal decides what the volume holds; the library's memory must
    // follow the volume again (or nothing may use it any more).
    Remount();
    return FALSE;
  }
  // The new count makes AttributeImpl::attr reopen non-system attributes.
  ++changes_;
  return TRUE;
}

BOOL VolumeImpl::CommitGroup(DWORD* error) {
  auto lock = Lock();
  // A forked child shares the parent's descriptors but never writes.
  if (device_ == nullptr || device_->foreign() || !device_->group_pending()) return TRUE;
  if (!device_->CommitGroup(error)) {
    ReportVolumeProblem("cannot make the moves of " + device_->path() +
                        " durable: " + device_->last_message());
    Remount();
    return FALSE;
  }
  return TRUE;
}

// The buffer only grows and is reused, so each call may overwrite what the last one answered. It
// answers null when it cannot grow.
uint8_t* VolumeImpl::CopyBuffer(size_t bytes) {
  if (copy_buffer_.size() < bytes) {
    try {
      copy_buffer_.resize(bytes);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return copy_buffer_.data();
}

// ---------------------------------------------------------------- inodes

InodeImpl::InodeImpl(std::shared_ptr<VolumeImpl> volume, uint64_t mft_number, ntfs_inode* ni)
    : volume_(std::move(volume)), mft_number_(mft_number), ni_(ni) {}

// Closes its own library inode unless it is a system inode, the volume is unmounted or the process
// is a forked child.
InodeImpl::~InodeImpl() {
  auto lock = volume_->Lock();
  if (ni_ != nullptr && volume_->SystemInode(mft_number_) != ni_ && volume_->vol() != nullptr &&
      !volume_->device().foreign()) {
    CloseInodeJournaled(volume_->device(), ni_);
  }
  ni_ = nullptr;
  volume_->ForgetInode(mft_number_);
}

// Reopens lazily after Close(false), as after a remount. It never reopens after Release, after
// Close(true) or on a broken volume.
ntfs_inode* InodeImpl::inode() {
  if (ni_ != nullptr) return ni_;
  if (closed_for_good_ || volume_->broken()) return nullptr;
  ni_ = volume_->SystemInode(mft_number_);
  if (ni_ == nullptr) ni_ = ntfs_inode_open(volume_->vol(), static_cast<MFT_REF>(mft_number_));
  return ni_;
}

ntfs_inode* InodeImpl::Release() {
  ntfs_inode* ni = inode();
  ni_ = nullptr;
  closed_for_good_ = true;
  return ni;
}

// Attributes close before their inode, since their library objects hang on it.
void InodeImpl::Close(bool for_good) {
  std::vector<std::shared_ptr<AttributeImpl>> live;
  for (auto& [key, weak] : attributes_) {
    if (auto attribute = weak.lock()) live.push_back(attribute);
  }
  for (auto& attribute : live) attribute->Close();
  if (ni_ != nullptr && volume_->SystemInode(mft_number_) != ni_) ntfs_inode_close(ni_);
  ni_ = nullptr;
  if (for_good) closed_for_good_ = true;
}

// Run lists still in memory are written into mapping pairs first, so the record sync below carries
// them.
void InodeImpl::SyncIfDirty(bool* ok) {
  if (ni_ == nullptr || volume_->SystemInode(mft_number_) == ni_) return;
  for (auto& [key, weak] : attributes_) {
    auto attribute = weak.lock();
    if (!attribute) continue;
    ntfs_attr* na = attribute->attr();
    if (na != nullptr && NAttrNonResident(na) && NAttrRunlistDirty(na) &&
        ntfs_attr_update_mapping_pairs(na, 0) != 0) {
      *ok = false;
    }
  }
  if (NeedsSync(ni_) && ntfs_inode_sync(ni_) != 0) *ok = false;
}

std::shared_ptr<Attribute> InodeImpl::OpenAttribute(ATTR_TYPES type, const std::u16string& name,
                                                    DWORD* error) {
  auto lock = volume_->Lock();
  auto key = std::make_pair(type, name);
  auto found = attributes_.find(key);
  if (found != attributes_.end()) {
    if (auto attribute = found->second.lock()) return attribute;
  }
  ntfs_inode* ni = inode();
  if (ni == nullptr) {
    *error = ERROR_NOT_READY;
    return nullptr;
  }
  ntfs_attr* na = SystemAttribute(volume_->vol(), mft_number_, type, name);
  if (na == nullptr) {
    // The UTF-16 name is copied into library characters; an empty name opens the unnamed
    // attribute.
    std::vector<ntfschar> text(name.begin(), name.end());
    na = ntfs_attr_open(ni, type, name.empty() ? AT_UNNAMED : text.data(),
                        static_cast<u32>(text.size()));
    if (na == nullptr) {
      *error = errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
  }
  auto attribute = std::make_shared<AttributeImpl>(shared_from_this(), type, name, na);
  attributes_[key] = attribute;
  return attribute;
}

void InodeImpl::ForgetAttribute(const std::pair<ATTR_TYPES, std::u16string>& key) {
  auto found = attributes_.find(key);
  if (found != attributes_.end() && found->second.expired()) attributes_.erase(found);
}

// ---------------------------------------------------------------- attributes

AttributeImpl::AttributeImpl(std::shared_ptr<InodeImpl> inode, ATTR_TYPES type,
                             std::u16string name, ntfs_attr* na)
    : inode_(std::move(inode)),
      type_(type),
      name_(std::move(name)),
      na_(na),
      changes_seen_(inode_->volume().changes()) {}

AttributeImpl::~AttributeImpl() {
  auto lock = inode_->volume().Lock();
  Close();
  inode_->ForgetAttribute(std::make_pair(type_, name_));
}

// True only when this attribute holds the very object the library keeps for it.
bool AttributeImpl::IsSystem() const {
  VolumeImpl& volume = inode_->volume();
  return volume.vol() != nullptr &&
         SystemAttribute(volume.vol(), inode_->mft_number(), type_, name_) == na_;
}

void AttributeImpl::Close() {
  VolumeImpl& volume = inode_->volume();
  if (na_ != nullptr && volume.vol() != nullptr && !volume.device().foreign() && !IsSystem()) {
    ntfs_attr_close(na_);
  }
  na_ = nullptr;
}

ntfs_attr* AttributeImpl::attr() {
  // The library keeps its own system attributes current; any other one is
  // reopened once a change was committed (see Attribute::attr). A run list
  // still to be written is this attribute's own change, never dropped.
  if (na_ != nullptr && changes_seen_ != inode_->volume().changes() && !IsSystem() &&
      !(NAttrNonResident(na_) && NAttrRunlistDirty(na_))) {
    // For example, with a volume change count of 4 and 3 seen, the object is closed here and
    // reopened below.
    Close();
  }
  changes_seen_ = inode_->volume().changes();
  if (na_ != nullptr) return na_;
  ntfs_inode* ni = inode_->inode();
  if (ni == nullptr) return nullptr;
  na_ = SystemAttribute(inode_->volume().vol(), inode_->mft_number(), type_, name_);
  if (na_ == nullptr) {
    std::vector<ntfschar> text(name_.begin(), name_.end());
    na_ = ntfs_attr_open(ni, type_, name_.empty() ? AT_UNNAMED : text.data(),
                         static_cast<u32>(text.size()));
  }
  return na_;
}

}  // namespace quarn::ntfs
