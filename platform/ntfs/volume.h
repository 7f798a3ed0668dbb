// One NTFS volume mounted by this process through libntfs-3g.
//
// A process mounts a drive on the first handle that needs it and keeps the
// mount while any user holds the Volume. libntfs-3g is not thread-safe and
// must never open one inode twice, so:
//   - every library call on a volume runs under Lock();
//   - inodes and attributes are opened through the Volume, which keeps one
//     ntfs_inode per MFT record and one ntfs_attr per stream, shared by every
//     handle of the process, and closes them when their last user goes;
//   - the system inodes the library keeps open ($MFT, $MFTMirr, $Bitmap) are
//     handed out from the volume itself, never opened a second time.
// An advisory lock on the image keeps other processes off while it is mounted.
//
// Every change to the volume runs inside a ChangeScope: the metadata writes
// the library makes in the scope go through the write-ahead journal beside
// the volume and are applied and synced when the scope ends, so that a
// process stopped at any instant leaves the volume as it was before the
// scope or as it is after it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ntfs/folder_places.h"
#include "quarn/ntfs3g.h"
#include "win/types.h"

namespace quarn::ntfs {

class Volume;

// One open attribute (stream) of an inode, shared by the process's handles.
class Attribute {
 public:
  virtual ~Attribute() = default;
  // The library's attribute, call only under the volume's Lock(). After a
  // change was committed anywhere on the volume it is opened afresh from the
  // record, since the library changes a stream through ntfs_attrs of its own
  // too (a directory's index grows through one): its run list and sizes are
  // the stream's current ones. The pointer is good until the next committed
  // change; nullptr when the stream cannot be opened any more.
  virtual ntfs_attr* attr() = 0;
  virtual ATTR_TYPES type() const = 0;
  virtual const std::u16string& name() const = 0;
};

// One open MFT record, shared by the process's handles.
class Inode {
 public:
  virtual ~Inode() = default;
  virtual ntfs_inode* inode() = 0;  // call only under the volume's Lock()
  virtual uint64_t mft_number() const = 0;
  // The attribute of this inode with the given type and name (empty for the
  // unnamed stream), opened once and shared; nullptr and *error set when the
  // inode has no such attribute.
  virtual std::shared_ptr<Attribute> OpenAttribute(ATTR_TYPES type, const std::u16string& name,
                                                   DWORD* error) = 0;
};

// Groups the volume changes of one operation; see the file comment.
class ChangeScope {
 public:
  virtual ~ChangeScope() = default;
  // Makes the changes of the scope durable: journal written and synced,
  // applied to the volume, synced, journal removed. Answers FALSE with
  // *error set when that fails; the scope's changes are then undone as far
  // as the volume is concerned (the journal decides on the next mount).
  virtual BOOL Commit(DWORD* error) = 0;
  // Ends the scope as Commit does, except that its changes may become
  // durable later, together with later changes (group commit, see device.h):
  // readers of this process see them at once; a power loss before they are
  // durable leaves the volume as it was before them. By default the same as
  // Commit.
  virtual BOOL CommitGrouped(DWORD* error) { return Commit(error); }
};

class Volume {
 public:
  virtual ~Volume() = default;

  // The process's mount of the image or block device at device_path
  // (mounting it if needed, replaying or discarding a journal left by a
  // stopped process; see device.h). The device is only read until the first
  // change, which opens it for writing and marks the volume dirty until it
  // is unmounted; a volume that can only be read is analysed, and its
  // changes fail with ERROR_WRITE_PROTECT. Fails with ERROR_SHARING_VIOLATION
  // when another process holds the volume, ERROR_UNRECOGNIZED_VOLUME when it
  // is not NTFS, ERROR_DISK_CORRUPT when its clusters pass the end of its
  // device, and ERROR_ACCESS_DENIED with a message on stderr when it is
  // mounted elsewhere on Linux, hibernated, marked dirty by someone else, or
  // has a journal that does not fit it (which is kept). The wait for another
  // process is 3 seconds, or QUARN_VOLUME_LOCK_WAIT_MS milliseconds when
  // that is set.
  static std::shared_ptr<Volume> Acquire(const std::string& device_path, DWORD* error);

  // Whether this process holds the NTFS volume Acquire gave for device_path
  // (neither the path nor the device is looked at).
  static bool IsHeld(const std::string& device_path);

  // Serialises library calls on this volume (recursive).
  virtual std::unique_lock<std::recursive_mutex> Lock() = 0;

  // The library's volume; call only under Lock().
  virtual ntfs_volume* vol() = 0;

  // The open inode of an MFT record, shared by every user in the process.
  virtual std::shared_ptr<Inode> OpenInode(uint64_t mft_number, DWORD* error) = 0;

  // Hands the open inode over to the caller for a library call that closes
  // it (ntfs_delete): the record leaves the cache and the caller's pointer is
  // the only one. Fails with ERROR_SHARING_VIOLATION (leaving everything as
  // it was) while anyone else holds the inode or one of its attributes. Call
  // under Lock(), inside a ChangeScope.
  virtual ntfs_inode* TakeInode(std::shared_ptr<Inode> inode, DWORD* error) = 0;

  // Starts a group of changes; see ChangeScope. Scopes do not nest.
  virtual std::unique_ptr<ChangeScope> BeginChange() = 0;

  // Where the folders of paths looked up lie (folder_places.h), for
  // LookupNtfsPath; forgotten by every change of a folder's names. Call
  // under Lock().
  virtual FolderPlaces& folder_places() = 0;

  // Reads raw bytes of the volume as they are on disk, coherent with every
  // change the layer made. Offsets and lengths are the caller's to check.
  virtual BOOL ReadRaw(uint64_t offset, void* buffer, size_t length, DWORD* error) = 0;
  // Starts reading ranges of raw bytes of the volume ([offset, offset +
  // length) each) into the system's cache without waiting for them, for
  // ReadRaw calls soon after; nothing happens where that cannot be done.
  // Offsets and lengths are the caller's to check.
  virtual void ReadAhead(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) = 0;

  // Geometry.
  virtual uint32_t bytes_per_sector() const = 0;
  virtual uint32_t bytes_per_cluster() const = 0;
  virtual uint64_t total_clusters() const = 0;
  virtual uint64_t serial_number() const = 0;
  virtual const std::string& device_path() const = 0;
};

}  // namespace quarn::ntfs
