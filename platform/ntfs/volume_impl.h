// The mounted volume behind quarn::ntfs::Volume, for the layer's own code
// (moves and control codes) that needs more than the public interface: the
// device under the library and the way to resynchronise after a failed
// change.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"
#include "ntfs/volume.h"

namespace quarn::ntfs {

class InodeImpl;
class AttributeImpl;

class VolumeImpl : public Volume, public std::enable_shared_from_this<VolumeImpl> {
 public:
  VolumeImpl() = default;
  ~VolumeImpl() override;

  // Mounts the device (see Volume::Acquire); false with *error set.
  bool Mount(std::unique_ptr<ImageDevice> device, DWORD* error, std::string* message);

  std::unique_lock<std::recursive_mutex> Lock() override {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }
  ntfs_volume* vol() override { return vol_; }
  std::shared_ptr<Inode> OpenInode(uint64_t mft_number, DWORD* error) override;
  ntfs_inode* TakeInode(std::shared_ptr<Inode> inode, DWORD* error) override;
  std::unique_ptr<ChangeScope> BeginChange() override;
  BOOL ReadRaw(uint64_t offset, void* buffer, size_t length, DWORD* error) override;
  void ReadAhead(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) override;
  FolderPlaces& folder_places() override { return folder_places_; }
  uint32_t bytes_per_sector() const override { return bytes_per_sector_; }
  uint32_t bytes_per_cluster() const override { return bytes_per_cluster_; }
  uint64_t total_clusters() const override { return total_clusters_; }
  uint64_t serial_number() const override { return serial_number_; }
  const std::string& device_path() const override { return device_->path(); }

  // Call under Lock().
  ImageDevice& device() { return *device_; }
  // True once the volume cannot be trusted in memory any more (a failed
  // remount or a journal that could not be applied): every change fails.
  bool broken() const { return broken_ || vol_ == nullptr; }
  uint64_t generation() const { return generation_; }
  // Changes committed so far; an attribute opened before the last one may
  // hold a run list that another ntfs_attr of its stream has changed since.
  uint64_t changes() const { return changes_; }

  // Writes the library's dirty in-memory records (call inside a capture).
  bool SyncDirty();
  // Drops the open capture and remounts, so that the library's memory
  // matches the volume again after a change that did not complete.
  void AbandonChange();
  // Unmounts for process exit; the volume stays locked against further use.
  void ShutdownForExit();

  // Readies the volume for a change: opens the device for writing and marks
  // the volume dirty (the mark stays while journals may be pending, and is
  // cleared at unmount). Answers ERROR_SUCCESS, or the refusal (said once on
  // stderr): ERROR_WRITE_PROTECT for a volume that can only be read.
  DWORD PrepareWrites();

  // Scope bookkeeping for ChangeScope.
  bool EnterScope();  // true for the outermost scope
  BOOL CommitOuter(DWORD* error, bool grouped);
  // Makes the changes committed to the group durable (see device.h); TRUE
  // at once when there are none. On failure the library's memory is brought
  // back to the volume (remount) and FALSE answered with *error set.
  BOOL CommitGroup(DWORD* error);
  // A buffer of at least bytes for a move's copy, kept from one move to the
  // next; nullptr when out of memory. Call under Lock().
  uint8_t* CopyBuffer(size_t bytes);
  void LeaveInner(bool committed);

  // Inode bookkeeping for InodeImpl.
  void ForgetInode(uint64_t mft_number);
  ntfs_inode* SystemInode(uint64_t mft_number);

 private:
  void CloseCached(bool for_good);
  bool Remount();
  // Clears the dirty flag PrepareWrites set, as a journaled change of its own.
  void Unmark();

  std::recursive_mutex mutex_;
  std::unique_ptr<ImageDevice> device_;
  ntfs_volume* vol_ = nullptr;
  bool broken_ = false;
  bool shut_down_ = false;
  uint64_t generation_ = 1;
  uint64_t changes_ = 0;
  int scope_depth_ = 0;
  bool inner_failed_ = false;
  DWORD scope_refusal_ = 0;  // why the open change cannot be written
  DWORD write_refusal_ = 0;  // why the volume cannot be written at all
  bool marked_ = false;      // the volume carries this layer's dirty flag
  std::map<uint64_t, std::weak_ptr<InodeImpl>> inodes_;
  FolderPlaces folder_places_;
  std::vector<uint8_t> copy_buffer_;

  uint32_t bytes_per_sector_ = 0;
  uint32_t bytes_per_cluster_ = 0;
  uint64_t total_clusters_ = 0;
  uint64_t serial_number_ = 0;
  std::unique_lock<std::recursive_mutex> exit_lock_;  // held after ShutdownForExit
};

class InodeImpl : public Inode, public std::enable_shared_from_this<InodeImpl> {
 public:
  InodeImpl(std::shared_ptr<VolumeImpl> volume, uint64_t mft_number, ntfs_inode* ni);
  ~InodeImpl() override;
  ntfs_inode* inode() override;
  uint64_t mft_number() const override { return mft_number_; }
  std::shared_ptr<Attribute> OpenAttribute(ATTR_TYPES type, const std::u16string& name,
                                           DWORD* error) override;

  VolumeImpl& volume() { return *volume_; }
  // Closes the library inode (and its attributes); they reopen on next use
  // unless for_good.
  void Close(bool for_good);
  void SyncIfDirty(bool* ok);
  void ForgetAttribute(const std::pair<ATTR_TYPES, std::u16string>& key);
  // Gives the library inode away (see Volume::TakeInode).
  ntfs_inode* Release();

 private:
  std::shared_ptr<VolumeImpl> volume_;
  uint64_t mft_number_;
  ntfs_inode* ni_;
  bool closed_for_good_ = false;
  std::map<std::pair<ATTR_TYPES, std::u16string>, std::weak_ptr<AttributeImpl>> attributes_;
};

class AttributeImpl : public Attribute {
 public:
  AttributeImpl(std::shared_ptr<InodeImpl> inode, ATTR_TYPES type, std::u16string name,
                ntfs_attr* na);
  ~AttributeImpl() override;
  ntfs_attr* attr() override;
  ATTR_TYPES type() const override { return type_; }
  const std::u16string& name() const override { return name_; }
  InodeImpl& owner() { return *inode_; }
  void Close();
  // Takes the volume's last committed change as seen, for the caller that
  // made it through this very ntfs_attr alone (a move of the stream's
  // clusters), which leaves it current: it is kept, not opened afresh.
  void KeepAfterOwnChange() { changes_seen_ = inode_->volume().changes(); }

 private:
  bool IsSystem() const;

  std::shared_ptr<InodeImpl> inode_;
  ATTR_TYPES type_;
  std::u16string name_;
  ntfs_attr* na_;
  uint64_t changes_seen_;  // the volume's changes() when na_ was opened
};

// The system attributes the library keeps open itself, or nullptr.
ntfs_attr* SystemAttribute(ntfs_volume* vol, uint64_t mft_number, ATTR_TYPES type,
                           const std::u16string& name);

}  // namespace quarn::ntfs
