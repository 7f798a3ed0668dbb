/*
 * Carries out the file calls of a FAT drive over a FatVolume. Each call takes the volume's lock,
 * resolves its path by walking the folders from the root, and answers from the parsed directory
 * entries. Open only hands out handles for reading and moving, keyed for sharing by the parent
 * folder and the slot of the entry. Delete gathers the freed chain and the deleted slots into one
 * FatChange and commits it. Creating, writing and making folders are refused.
 */
#include "fat/fat_drive.h"

#include <cstring>

#include "fat/fat_file.h"
#include "files/file_sharing.h"
#include "files/path_parse.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn::fat {

namespace {

// The rights that would change a file's data or attributes: nothing on a FAT
// drive is written through a handle.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES |
                                      FILE_WRITE_EA | WRITE_DAC | WRITE_OWNER;
// The attribute bits a FAT entry keeps that Windows reports.
constexpr DWORD kEntryAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                   FILE_ATTRIBUTE_ARCHIVE;

// A FAT date and time (local time, two-second steps) as a FILETIME; the
// machine's local time is taken as UTC.
FILETIME FatTime(uint16_t date, uint16_t time) {
  // A date of 0 means no time was stored and gives a zero FILETIME.
  if (date == 0) return FILETIME{};
  // Seven bits of years from 1980, four of month and five of day.
  const int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  // Days from 1970-01-01 (civil calendar).
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400, yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  // Example: 1980-01-01 gives y 1979, era 4, yoe 379 and doy 306, so days = 584388 + 138335 + 94 -
  // 3 + 306 - 719468 = 3652, which is ten years with two leap days.
  const int64_t days = int64_t{era} * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  // Five bits of hours, six of minutes and five of seconds halved, so a seconds field of 5 is 10
  // seconds.
  const int64_t seconds = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 +
                          (time & 31) * 2;
  return FileTimeFromUnix(seconds, 0);
}

EntryInfo InfoOf(const FatDirEntry& entry, const std::u16string& name) {
  EntryInfo info;
  info.name = name;
  // Bits that FAT keeps but Windows does not report, such as the volume-label bit, are masked off.
  info.attributes = entry.raw.attributes & kEntryAttributes;
  if (!entry.is_directory()) {
    info.size = entry.raw.file_size;
    // A file with no attribute bits reports FILE_ATTRIBUTE_NORMAL; a folder keeps size 0.
    if (info.attributes == 0) info.attributes = FILE_ATTRIBUTE_NORMAL;
  }
  info.creation = FatTime(entry.raw.creation_date, entry.raw.creation_time);
  // FAT stores the last-access date without a time, so midnight is used.
  info.last_access = FatTime(entry.raw.access_date, 0);
  info.last_write = FatTime(entry.raw.write_date, entry.raw.write_time);
  return info;
}

// The root has no entry of its own, so it reports only the directory bit, with no name, size or
// times.
EntryInfo RootInfo() {
  EntryInfo info;
  info.attributes = FILE_ATTRIBUTE_DIRECTORY;
  return info;
}

// The folder's entries; FALSE with the volume's error.
bool EntriesOf(FatVolume& volume, FolderId folder, std::vector<FatDirEntry>* entries,
               DWORD* error) {
  std::vector<uint8_t> bytes;
  if (!volume.ReadFolder(folder, &bytes, error)) return false;
  *entries = ParseDirectory(bytes);
  return true;
}

}  // namespace

// Each level reads and parses its folder again, and the first matching entry wins. An empty names
// list names the root.
bool LookupFatPath(FatVolume& volume, const std::vector<std::u16string>& names, FatNode* node,
                   DWORD* error) {
  *node = FatNode();
  node->root = names.empty();
  node->found = node->root;
  const FatType type = volume.geometry().type;
  FolderId folder = kRootFolder;
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<FatDirEntry> entries;
    if (!EntriesOf(volume, folder, &entries, error)) return false;
    const FatDirEntry* match = nullptr;
    for (const FatDirEntry& entry : entries) {
      // Dot entries are skipped, so no name ever resolves through "." or "..".
      if (entry.is_dot()) continue;
      // Matching the short name as well lets an 8.3 alias find a file that has a long name.
      if (NamesEqualNoCase(entry.name(), names[i]) ||
          NamesEqualNoCase(entry.short_name, names[i])) {
        match = &entry;
        break;
      }
    }
    const bool last = i + 1 == names.size();
    if (last) {
      // A missing last name still returns TRUE, with found false and the parent set, so callers
      // can tell a missing file from a missing folder.
      node->parent = folder;
      node->found = match != nullptr;
      if (match) node->entry = *match;
      return true;
    }
    if (match == nullptr || !match->is_directory()) {
      *error = ERROR_PATH_NOT_FOUND;
      return false;
    }
    // The next folder is identified by the child's first cluster.
    folder = match->first_cluster(type);
  }
  return true;
}

namespace {

// The node of a path whose last name exists; FALSE with ERROR_FILE_NOT_FOUND
// when it does not, or the lookup's error. Call under the volume's lock.
bool LookupExisting(FatVolume& volume, const Win32Path& path, FatNode* node, DWORD* error) {
  if (!LookupFatPath(volume, path.components, node, error)) return false;
  if (!node->found) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<KernelObject> FatDriveFs::Open(const Win32Path& path, ACCESS_MASK access,
                                               DWORD share, DWORD disposition,
                                               DWORD flags_and_attributes, bool* existed,
                                               DWORD* error) {
  const OpenIntent intent = IntentOf(disposition, flags_and_attributes);
  // FAT keeps no streams: only the unnamed data may be named.
  if (path.has_stream && (!path.stream.empty() ||
                          (!path.stream_type.empty() && path.stream_type != u"$DATA"))) {
    *error = ERROR_INVALID_NAME;
    return nullptr;
  }
  auto lock = volume_->Lock();
  FatNode node;
  if (!LookupFatPath(*volume_, path.components, &node, error)) return nullptr;
  *existed = node.found;
  if (!node.found) {
    *error = intent.creates ? ERROR_NOT_SUPPORTED : ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  const bool directory = node.root || node.entry.is_directory();
  // CREATE_NEW fails only after the lookup shows the file exists.
  if (disposition == CREATE_NEW) {
    *error = ERROR_FILE_EXISTS;
    return nullptr;
  }
  // Folders and the root open only with FILE_FLAG_BACKUP_SEMANTICS.
  if (directory && !(intent.flags & FILE_FLAG_BACKUP_SEMANTICS)) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  if (!directory && path.trailing_separator) {
    *error = ERROR_INVALID_NAME;
    return nullptr;
  }
  // The request is refused when it asks for any change right, or for a disposition that would
  // truncate the file.
  if ((access & kChangeRights) != 0 || disposition == CREATE_ALWAYS ||
      disposition == TRUNCATE_EXISTING) {
    *error = ERROR_NOT_SUPPORTED;  // files on a FAT drive are only read and moved
    return nullptr;
  }
  // The root uses id 0; FatShareId adds 1, so no entry gets that id.
  const uint64_t id = node.root ? 0 : FatShareId(node.parent, node.entry.slot);
  std::unique_ptr<ShareGrant> grant =
      AcquireShare(ShareKey{volume_->device_path(), id, 0, u""}, access, share, error);
  if (!grant) return nullptr;
  // The target holds the parent and slot, not the entry, so the handle re-reads the entry on each
  // use.
  FatTarget target = NewTarget(directory ? VolumeFileKind::directory : VolumeFileKind::file);
  target.root = node.root;
  target.parent = node.parent;
  target.slot = node.root ? 0 : node.entry.slot;
  return std::make_shared<FatFile>(FormatWin32Path(path), access, share, intent.flags,
                                   std::move(target), std::move(grant));
}

bool FatDriveFs::Stat(const Win32Path& path, EntryInfo* info, DWORD* error) {
  // FAT has no named streams, so a named one is reported as not found.
  if (path.has_stream && !path.stream.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  auto lock = volume_->Lock();
  FatNode node;
  if (!LookupExisting(*volume_, path, &node, error)) return false;
  *info = node.root ? RootInfo() : InfoOf(node.entry, node.entry.name());
  return true;
}

bool FatDriveFs::List(const Win32Path& directory, std::vector<EntryInfo>* entries,
                      DWORD* error) {
  entries->clear();
  auto lock = volume_->Lock();
  FatNode node;
  if (!LookupFatPath(*volume_, directory.components, &node, error)) return false;
  // A missing last name, or one that is a file, is reported as ERROR_PATH_NOT_FOUND, as a listing
  // needs a folder.
  if (!node.found || !(node.root || node.entry.is_directory())) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::vector<FatDirEntry> stored;
  // The listing keeps "." and ".." in folders below the root, as ParseDirectory returns them.
  if (!EntriesOf(*volume_, node.folder(volume_->geometry().type), &stored, error)) return false;
  for (const FatDirEntry& entry : stored) entries->push_back(InfoOf(entry, entry.name()));
  return true;
}

bool FatDriveFs::MakeDirectory(const Win32Path&, DWORD* error) {
  *error = ERROR_NOT_SUPPORTED;  // files on a FAT drive are only read, moved and deleted
  return false;
}

bool FatDriveFs::Delete(const Win32Path& path, DWORD* error) {
  if (path.has_stream) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  auto lock = volume_->Lock();
  FatNode node;
  if (!LookupExisting(*volume_, path, &node, error)) return false;
  // The root, folders and read-only files cannot be deleted.
  if (node.root || node.entry.is_directory() ||
      (node.entry.raw.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  // The delete is refused while an open handle on this entry's id does not allow it.
  if (DeleteWouldViolateSharing(volume_->device_path(),
                                FatShareId(node.parent, node.entry.slot))) {
    *error = ERROR_SHARING_VIOLATION;
    return false;
  }
  // One change: the chain freed in every FAT, the entry and its long-name
  // pieces marked deleted.
  FatChange change;
  const FatGeometry& g = volume_->geometry();
  const uint32_t first = node.entry.first_cluster(g.type);
  // A first cluster of 0 is an empty file, with no chain to free.
  if (first != 0) {
    std::vector<uint32_t> clusters;
    if (!volume_->Chain(first, &clusters, error)) return false;
    // An entry of 0 marks a cluster as free; keying the map by cluster means each cluster is
    // counted once.
    for (uint32_t cluster : clusters) change.entries[cluster] = 0;
  }
  // Slots first_slot to slot cover the long-name pieces and the short entry; each is read back,
  // and only its first byte is changed.
  for (uint32_t slot = node.entry.first_slot; slot <= node.entry.slot; ++slot) {
    uint64_t offset = 0;
    DirectoryEntry raw;
    if (!volume_->SlotOffset(node.parent, slot, &offset, error) ||
        !volume_->ReadBytes(offset, &raw, sizeof raw, error)) {
      return false;
    }
    raw.name[0] = kDeletedEntry;
    change.Write(offset, &raw, sizeof raw);
  }
  // The free count is adjusted by the number of freed clusters before the single Commit writes the
  // whole change.
  return volume_->CountFreed(static_cast<uint32_t>(change.entries.size()), &change, error) &&
         volume_->Commit(change, error);
}

bool FatDriveFs::Space(uint64_t* total, uint64_t* free, DWORD*) {
  auto lock = volume_->Lock();
  const FatGeometry& g = volume_->geometry();
  uint64_t free_clusters = 0;
  // The free clusters are counted over the whole table on each call, so the cost grows with the
  // size of the volume.
  for (uint32_t cluster = kFirstDataCluster; cluster < g.cluster_count + kFirstDataCluster;
       ++cluster) {
    if (volume_->table().Get(cluster) == 0) ++free_clusters;
  }
  *total = uint64_t{g.cluster_count} * g.bytes_per_cluster;
  *free = free_clusters * g.bytes_per_cluster;
  return true;
}

bool FatDriveFs::Describe(std::u16string* label, DWORD* serial, std::u16string* file_system,
                          DWORD*) {
  auto lock = volume_->Lock();
  *label = volume_->label();
  *serial = volume_->geometry().serial;
  *file_system = volume_->geometry().type == FatType::fat32 ? u"FAT32" : u"FAT";
  return true;
}

std::unique_ptr<DriveFs> OpenFatDriveFs(const Drive& drive, DWORD* error) {
  std::shared_ptr<FatVolume> volume = FatVolume::Acquire(drive.target.native(), error);
  if (!volume) return nullptr;
  return std::make_unique<FatDriveFs>(drive, std::move(volume));
}

}  // namespace quarn::fat
