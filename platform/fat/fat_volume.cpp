/*
 * Opens a FAT image file or block device as a FatVolume, then reads from it and applies committed
 * changes. Open reads the geometry, loads the FAT copies (which must agree), takes the label from
 * the root folder and checks the folder tree; any failure refuses the volume. Folder bytes and
 * slot offsets come from following chains in the in-memory table. CopyCluster writes data
 * directly. Commit writes the changed FAT bytes to every copy, plus the change's raw writes, in
 * one capture, and replaces the in-memory table only when that succeeds. After a failed commit, no
 * further write is made.
 */
#include "fat/fat_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "files/mounted_volumes.h"
#include "device/move_count.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"

namespace quarn::fat {

namespace {

// The label entry of the root folder, blanks cut; empty when it has none.
std::u16string RootLabel(const std::vector<uint8_t>& root) {
  // Walks 32-byte slots and stops at the first end-of-directory mark.
  for (size_t at = 0; at + sizeof(DirectoryEntry) <= root.size(); at += sizeof(DirectoryEntry)) {
    DirectoryEntry entry;
    std::memcpy(&entry, root.data() + at, sizeof entry);
    if (entry.name[0] == kEndOfDirectory) break;
    // Long-name entries carry the volume-label bit among their attributes, so they are skipped
    // before the label test.
    if (entry.name[0] == kDeletedEntry || entry.attributes == kLongNameAttributes) continue;
    if ((entry.attributes & kVolumeLabelAttribute) == 0) continue;
    // Each name byte becomes one UTF-16 unit, so bytes above 0x7F are not converted through any
    // code page.
    std::u16string label(entry.name, entry.name + 11);
    while (!label.empty() && label.back() == u' ') label.pop_back();
    return label;
  }
  return {};
}

}  // namespace

bool FatVolume::Recognizes(const std::string& device_path) {
  // Opened without waiting, and read only when it is an image file or a
  // block device: opening a FIFO to read waits for a writer that may never
  // come, and reading a character device may never end.
  int fd = ::open(device_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    ::close(fd);
    return false;
  }
  uint8_t boot[512];
  // A short read counts as not FAT.
  const bool read = ::pread(fd, boot, sizeof boot, 0) == static_cast<ssize_t>(sizeof boot);
  ::close(fd);
  return read && LooksLikeFatBootSector(boot);
}

bool FatVolume::IsHeld(const std::string& device_path) {
  return MountedVolumes<FatVolume>::Holds(device_path);
}

std::shared_ptr<FatVolume> FatVolume::Acquire(const std::string& device_path, DWORD* error) {
  return MountedVolumes<FatVolume>::Acquire(
      device_path, error,
      [](std::unique_ptr<ntfs::ImageDevice> device, DWORD* open_error, std::string* message) {
        std::shared_ptr<FatVolume> volume(new FatVolume());
        // On failure the volume is dropped, so Acquire gets null along with open_error and
        // message.
        if (!volume->Open(std::move(device), open_error, message)) volume.reset();
        return volume;
      });
}

bool FatVolume::Open(std::unique_ptr<ntfs::ImageDevice> device, DWORD* error,
                     std::string* message) {
  device_ = std::move(device);
  device_path_ = device_->path();
  uint8_t boot[512];
  std::string why;
  // An empty why means the boot sector read itself failed.
  if (!device_->ReadAt(0, boot, sizeof boot) ||
      !ReadFatGeometry(boot, device_->size(), &geometry_, &why)) {
    *error = ERROR_UNRECOGNIZED_VOLUME;
    *message = "volume " + device_path_ + " is no sound FAT volume: " +
               (why.empty() ? std::string("its boot sector cannot be read") : why) +
               "; it is left alone";
    return false;
  }
  if (!LoadTables(message)) {
    *error = ERROR_DISK_CORRUPT;
    return false;
  }
  std::vector<uint8_t> root;
  DWORD ignored = 0;
  if (!ReadFolder(kRootFolder, &root, &ignored)) {
    *error = ERROR_DISK_CORRUPT;
    *message = "volume " + device_path_ + " is damaged: its root folder cannot be read" +
               "; it is left alone (check it with fsck.fat)";
    return false;
  }
  label_ = RootLabel(root);
  // The root folder's label entry wins over the boot sector's label.
  if (label_.empty()) label_ = Utf8ToUtf16(geometry_.label);
  if (!CheckFolderTree(*this, &why)) {
    *error = ERROR_DISK_CORRUPT;
    *message = "volume " + device_path_ + " is damaged: " + why +
               "; nothing on it is moved or deleted (check it with fsck.fat)";
    return false;
  }
  return true;
}

// Reads every FAT copy; they must be equal byte for byte.
bool FatVolume::LoadTables(std::string* message) {
  const size_t bytes = size_t{geometry_.fat_sectors} * geometry_.bytes_per_sector;
  std::vector<uint8_t> first(bytes), other(bytes);
  if (!device_->ReadAt(geometry_.FatOffset(0), first.data(), bytes)) {
    *message = "volume " + device_path_ + " cannot be read: its first FAT at byte " +
               std::to_string(geometry_.FatOffset(0)) + " fails; it is left alone";
    return false;
  }
  // Copy 1 becomes the working table; the other copies are only compared with it.
  table_ = FatTable(geometry_, first);
  for (uint32_t copy = 1; copy < geometry_.fat_count; ++copy) {
    if (!device_->ReadAt(geometry_.FatOffset(copy), other.data(), bytes)) {
      *message = "volume " + device_path_ + " cannot be read: FAT " + std::to_string(copy + 1) +
                 " fails; it is left alone";
      return false;
    }
    FatTable copy_table(geometry_, other);
    // Only the entries of data clusters are compared, so entries 0 and 1 may differ between
    // copies.
    for (uint32_t cluster = kFirstDataCluster;
         cluster < geometry_.cluster_count + kFirstDataCluster; ++cluster) {
      if (copy_table.Get(cluster) != table_.Get(cluster)) {
        *message = "volume " + device_path_ + " is damaged: its FAT copies disagree (FAT 1 gives " +
                   std::to_string(table_.Get(cluster)) + " for cluster " +
                   std::to_string(cluster) + ", FAT " + std::to_string(copy + 1) + " gives " +
                   std::to_string(copy_table.Get(cluster)) +
                   "); nothing on it is moved or deleted (check it with fsck.fat)";
        return false;
      }
    }
  }
  return true;
}

FatVolume::~FatVolume() = default;

bool FatVolume::ReadBytes(uint64_t offset, void* buffer, size_t length, DWORD* error) {
  if (!device_) {
    *error = ERROR_NOT_READY;
    return false;
  }
  if (!device_->ReadAt(offset, buffer, length)) {
    *error = ERROR_READ_FAULT;
    return false;
  }
  return true;
}

bool FatVolume::Chain(uint32_t first, std::vector<uint32_t>* clusters, DWORD* error) {
  std::string why;
  if (!FollowChain(table_, geometry_, first, clusters, &why)) {
    *error = ERROR_FILE_CORRUPT;
    return false;
  }
  return true;
}

bool FatVolume::ReadFolder(FolderId folder, std::vector<uint8_t>* bytes, DWORD* error) {
  // The FAT12/16 root is the fixed area after the FATs, not a chain, and is read whole.
  if (folder == kRootFolder && geometry_.type != FatType::fat32) {
    bytes->resize(size_t{geometry_.root_entries} * sizeof(DirectoryEntry));
    return ReadBytes(geometry_.RootOffset(), bytes->data(), bytes->size(), error);
  }
  std::vector<uint32_t> clusters;
  // On FAT32, kRootFolder stands for root_cluster; any other folder is named by its first cluster.
  if (!Chain(folder == kRootFolder ? geometry_.root_cluster : folder, &clusters, error)) {
    return false;
  }
  const size_t cluster_bytes = geometry_.bytes_per_cluster;
  bytes->resize(clusters.size() * cluster_bytes);
  for (size_t i = 0; i < clusters.size(); ++i) {
    if (!ReadBytes(geometry_.ClusterOffset(clusters[i]), bytes->data() + i * cluster_bytes,
                   cluster_bytes, error)) {
      return false;
    }
  }
  return true;
}

bool FatVolume::SlotOffset(FolderId folder, uint32_t slot, uint64_t* offset, DWORD* error) {
  const uint64_t at = uint64_t{slot} * sizeof(DirectoryEntry);
  if (folder == kRootFolder && geometry_.type != FatType::fat32) {
    if (slot >= geometry_.root_entries) {
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    *offset = geometry_.RootOffset() + at;
    return true;
  }
  std::vector<uint32_t> clusters;
  if (!Chain(folder == kRootFolder ? geometry_.root_cluster : folder, &clusters, error)) {
    return false;
  }
  // With 4096-byte clusters, slot 100 is at byte 3200 of cluster index 0, and slot 130 is at 4160,
  // which is byte 64 of index 1.
  const uint64_t index = at / geometry_.bytes_per_cluster;
  if (index >= clusters.size()) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  *offset = geometry_.ClusterOffset(clusters[index]) + at % geometry_.bytes_per_cluster;
  return true;
}

bool FatVolume::CopyCluster(uint32_t from, uint32_t to, std::vector<uint8_t>* buffer,
                            DWORD* error) {
  if (!device_ || failed_) {
    *error = ERROR_NOT_READY;
    return false;
  }
  buffer->resize(geometry_.bytes_per_cluster);
  if (!ReadBytes(geometry_.ClusterOffset(from), buffer->data(), buffer->size(), error)) {
    return false;
  }
  // Written directly and outside a capture; callers write only to clusters the FAT marks free,
  // ahead of the Commit that links them.
  if (!device_->WriteDirect(geometry_.ClusterOffset(to), buffer->data(), buffer->size())) {
    *error = device_->last_error() != 0 ? device_->last_error() : ERROR_WRITE_FAULT;
    if (!device_->last_message().empty()) ReportVolumeProblem(device_->last_message());
    return false;
  }
  return true;
}

bool FatVolume::Commit(const FatChange& change, DWORD* error) {
  if (!device_ || failed_) {
    *error = ERROR_NOT_READY;
    return false;
  }
  // The change is applied to a copy, so table_ matches the disk until the capture commits.
  FatTable updated = table_;
  for (const auto& [cluster, value] : change.entries) updated.Set(cluster, value);
  device_->BeginCapture();
  // The FAT bytes that changed, written into every copy.
  const std::vector<uint8_t>& before = table_.bytes();
  const std::vector<uint8_t>& after = updated.bytes();
  for (const auto& [cluster, value] : change.entries) {
    uint64_t first = 0, last = 0;
    updated.EntryBytes(cluster, &first, &last);
    // Entries whose bytes did not change are not written.
    if (std::memcmp(before.data() + first, after.data() + first, last - first) == 0) continue;
    // Every copy is written, so the copies stay equal as LoadTables requires on the next open.
    for (uint32_t copy = 0; copy < geometry_.fat_count; ++copy) {
      device_->LibPwrite(after.data() + first, static_cast<s64>(last - first),
                         static_cast<s64>(geometry_.FatOffset(copy) + first));
    }
  }
  // Raw writes such as directory entries and the FSInfo count go into the same capture.
  for (const auto& [offset, bytes] : change.writes) {
    device_->LibPwrite(bytes.data(), static_cast<s64>(bytes.size()), static_cast<s64>(offset));
  }
  if (!device_->CommitCapture(error)) {
    // What reached the volume is the journal's to decide on the next open;
    // this process makes no further change.
    failed_ = true;
    if (!device_->last_message().empty()) ReportVolumeProblem(device_->last_message());
    return false;
  }
  // Replaced only after the capture committed.
  table_ = std::move(updated);
  return true;
}

bool FatVolume::CountFreed(uint32_t freed, FatChange* change, DWORD* error) {
  // Only FAT32 volumes with an FSInfo sector, and a nonzero freed count, have anything to update.
  if (geometry_.type != FatType::fat32 || geometry_.fs_info_sector == 0 || freed == 0) return true;
  const uint64_t at = uint64_t{geometry_.fs_info_sector} * geometry_.bytes_per_sector;
  FsInfoSector info;
  if (!ReadBytes(at, &info, sizeof info, error)) return false;
  if (info.lead_signature != kFsInfoLeadSignature ||
      info.structure_signature != kFsInfoStructureSignature ||
      info.free_count == kFsInfoUnknown) {
    return true;  // no count kept: Windows counts the FAT itself
  }
  // A kept count of 1000 with 3 freed becomes 1003; it is queued in the change and written by
  // Commit.
  info.free_count += freed;
  change->Write(at + offsetof(FsInfoSector, free_count), &info.free_count, sizeof info.free_count);
  return true;
}

void FatVolume::ShutdownForExit() {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  if (device_ && device_->foreign()) return;  // a forked child: the parent's volume
  // A change still being captured is discarded, not committed.
  if (device_ && device_->capturing()) device_->DiscardCapture();
  device_.reset();
  // The lock is moved into a member so it stays held after this returns.
  exit_lock_ = std::move(lock);  // nothing runs on this volume any more
}

}  // namespace quarn::fat
