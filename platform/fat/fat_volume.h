// One FAT12/16/32 volume opened by this process, on the same journaled
// device as an NTFS volume (device/device.h): one per image or block device
// while anyone holds it, an advisory lock keeping other processes off.
//
// The volume is checked whole when it is opened: every FAT copy must agree,
// and every chain reached from the root folder must stay on the volume, end
// where its file's size says, and share no cluster with another; a volume
// that fails is not opened, with a message on stderr saying what was found
// where, so that nothing on it changes.
//
// Every change (a move, a deletion) is one journaled change of the device:
// the FAT entries in every copy and the directory entries it rewrites reach
// the volume together or not at all. FAT copy 1 is kept in memory and
// follows every committed change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fat/fat_directory.h"
#include "fat/fat_geometry.h"
#include "fat/fat_table.h"
#include "device/device.h"
#include "win/types.h"

namespace quarn::fat {

// A folder of the volume, named by its first cluster; 0 is the root (the
// fixed root area on FAT12/16, the root chain on FAT32).
using FolderId = uint32_t;
inline constexpr FolderId kRootFolder = 0;

// What one change writes: new FAT entries (cluster -> value) and other bytes
// (directory entries, the FAT32 free count) at their offsets on the device.
struct FatChange {
  std::map<uint32_t, uint32_t> entries;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> writes;

  void Write(uint64_t offset, const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    writes.emplace_back(offset, std::vector<uint8_t>(p, p + length));
  }
};

class FatVolume {
 public:
  ~FatVolume();

  // The process's FAT volume on the image or block device (opened and checked
  // if no one holds it yet; a journal left by a stopped process is applied
  // first, see device/device.h). Fails with ERROR_SHARING_VIOLATION when another
  // process holds it (after the same wait as NTFS volumes),
  // ERROR_UNRECOGNIZED_VOLUME for a boot sector that describes no sound FAT
  // volume, ERROR_DISK_CORRUPT for a damaged FAT or folder tree, and the
  // device's codes otherwise; every refusal but the first is said on stderr.
  static std::shared_ptr<FatVolume> Acquire(const std::string& device_path, DWORD* error);

  // Whether the image or block device holds a FAT boot sector (read without
  // taking the volume).
  static bool Recognizes(const std::string& device_path);

  // Whether this process holds the FAT volume Acquire gave for device_path
  // (neither the path nor the device is looked at).
  static bool IsHeld(const std::string& device_path);

  // Serialises every operation on the volume (recursive).
  std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

  const FatGeometry& geometry() const { return geometry_; }
  const FatTable& table() const { return table_; }
  const std::string& device_path() const { return device_path_; }
  // The label Windows shows: the root folder's label entry, else the boot
  // sector's.
  const std::u16string& label() const { return label_; }

  // Reads bytes of the device as they are now; call under Lock(). FALSE with
  // *error (ERROR_NOT_READY once the volume was closed for exit).
  bool ReadBytes(uint64_t offset, void* buffer, size_t length, DWORD* error);
  // The bytes of a folder: the fixed root area or its whole chain.
  bool ReadFolder(FolderId folder, std::vector<uint8_t>* bytes, DWORD* error);
  // The byte offset on the device of a folder's 32-byte slot.
  bool SlotOffset(FolderId folder, uint32_t slot, uint64_t* offset, DWORD* error);
  // The clusters of a chain; FALSE with ERROR_FILE_CORRUPT when it is broken.
  bool Chain(uint32_t first, std::vector<uint32_t>* clusters, DWORD* error);

  // Copies whole clusters from one place to another, beside the journal
  // (into clusters the FAT marks free; made durable before the next change).
  bool CopyCluster(uint32_t from, uint32_t to, std::vector<uint8_t>* buffer, DWORD* error);
  // Adds to a change the FAT32 free-cluster count grown by `freed` (nothing
  // on FAT12/16, or when the volume keeps no count).
  bool CountFreed(uint32_t freed, FatChange* change, DWORD* error);
  // Makes a change durable through the journal and takes it into the FAT in
  // memory; see the file comment. FALSE with *error when it fails (the
  // journal decides what the volume holds; the volume takes no further
  // change).
  bool Commit(const FatChange& change, DWORD* error);

  // Waits for the operation in flight and closes the device for the
  // process's exit; nothing runs on the volume afterwards.
  void ShutdownForExit();

 private:
  FatVolume() = default;
  bool Open(std::unique_ptr<ntfs::ImageDevice> device, DWORD* error, std::string* message);
  bool LoadTables(std::string* message);

  std::recursive_mutex mutex_;
  std::unique_lock<std::recursive_mutex> exit_lock_;
  std::unique_ptr<ntfs::ImageDevice> device_;
  std::string device_path_;
  FatGeometry geometry_;
  FatTable table_;
  std::u16string label_;
  bool failed_ = false;  // a change could not be completed: no further change
};

// Checks what the file comment names; FALSE with *why saying what is
// damaged and where. Call before the volume is in use.
bool CheckFolderTree(FatVolume& volume, std::string* why);

}  // namespace quarn::fat
