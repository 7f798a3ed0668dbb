// Path lookup on an NTFS volume through its directory indexes.

#include <cerrno>

#include "files/file_errno.h"
#include "ntfs/ntfs_drive.h"
#include "ntfs/flag_bits.h"
#include "ntfs/folder_places.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn::ntfs {
namespace {

constexpr uint64_t kRootRecord = FILE_root;
constexpr uint64_t kExtendRecord = FILE_Extend;
constexpr uint64_t kFirstUserRecord = 16;

bool IsMetadataRecord(uint64_t mft_number) {
  return mft_number < kFirstUserRecord && mft_number != kRootRecord;
}

struct NameSearch {
  const std::u16string* name;
  const ntfs_volume* vol;
  u64 mref = static_cast<u64>(-1);
};

// ntfs_readdir's callback: stops at the first name equal to the one sought
// by the volume's own upper-case table.
int MatchName(void* context, const ntfschar* name, const int name_len, const int, const s64,
              const MFT_REF mref, const unsigned) {
  auto* search = static_cast<NameSearch*>(context);
  const std::u16string& wanted = *search->name;
  if (!ntfs_names_are_equal(name, static_cast<size_t>(name_len),
                            reinterpret_cast<const ntfschar*>(wanted.data()), wanted.size(),
                            IGNORE_CASE, search->vol->upcase, search->vol->upcase_len))
    return 0;
  search->mref = mref;
  return 1;
}

// The record a directory holds under a name, compared as Windows compares
// names: the exact spelling through the index first, then any spelling.
// (u64)-1 with errno ENOENT when there is none.
u64 LookupName(ntfs_inode* dir, const std::u16string& name) {
  if (name == u"." || name == u"..") {
    errno = ENOENT;
    return static_cast<u64>(-1);
  }
  u64 mref = ntfs_inode_lookup_by_name(dir, reinterpret_cast<const ntfschar*>(name.data()),
                                       static_cast<int>(name.size()));
  if (mref != static_cast<u64>(-1) || errno != ENOENT) return mref;
  NameSearch search{&name, dir->vol};
  s64 position = 0;
  // The walk ends early (and answers non-zero) once the name is found.
  const int walked = ntfs_readdir(dir, &position, &search, MatchName);
  if (search.mref != static_cast<u64>(-1)) return search.mref;
  if (walked == 0) errno = ENOENT;
  return static_cast<u64>(-1);
}

// The open inode of the folder whose place is kept under key, and in
// *under_extend whether it is $Extend or lies under it; nullptr when no place
// is kept or the kept one no longer opens as a folder (every place is then
// forgotten, and the walk starts from the root).
std::shared_ptr<Inode> KeptFolder(Volume& volume, const std::u16string& key, bool* under_extend) {
  FolderPlaces::Place place;
  if (key.empty() || !volume.folder_places().Find(key, &place)) return nullptr;
  DWORD error = 0;
  std::shared_ptr<Inode> folder = volume.OpenInode(place.mft_number, &error);
  if (!folder || !IsDirectoryInode(folder->inode())) {
    volume.folder_places().Forget();
    return nullptr;
  }
  *under_extend = place.under_extend;
  return folder;
}

}  // namespace

bool IsDirectoryInode(ntfs_inode* ni) {
  return (le16_to_cpu(ni->mrec->flags) & MFT_RECORD_IS_DIRECTORY) != 0;
}

bool LookupNtfsPath(Volume& volume, const std::vector<std::u16string>& names, NtfsEntry* entry,
                    DWORD* error) {
  *entry = NtfsEntry();
  const std::u16string folder_key = names.size() >= 2 ? FolderPlaces::FolderKey(names) : std::u16string();
  bool under_extend = false;
  std::shared_ptr<Inode> current = KeptFolder(volume, folder_key, &under_extend);
  const bool kept = current != nullptr;
  size_t i = 0;
  if (kept) {
    i = names.size() - 1;  // only the last name is looked up
  } else {
    current = volume.OpenInode(kRootRecord, error);
    if (!current) return false;
  }
  for (; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    if (!IsDirectoryInode(current->inode())) {
      *error = ERROR_PATH_NOT_FOUND;
      return false;
    }
    if (last && i != 0 && !kept) volume.folder_places().Keep(folder_key, {current->mft_number(), under_extend});
    const std::u16string& name = names[i];
    const u64 mref = LookupName(current->inode(), name);
    const bool found = mref != static_cast<u64>(-1);
    if (!found && errno != ENOENT) {
      *error = Win32ErrorFromErrno(errno);
      return false;
    }
    if (!found) {
      if (!last) {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
      }
      entry->parent = std::move(current);
      entry->name = name;
      entry->parent_metadata = under_extend;
      return true;
    }
    const uint64_t number = MREF(mref);
    std::shared_ptr<Inode> next = volume.OpenInode(number, error);
    if (!next) return false;
    const bool parent_under_extend = under_extend;
    if (number == kExtendRecord) under_extend = true;
    if (last) {
      entry->parent = std::move(current);
      entry->inode = std::move(next);
      entry->name = name;
      entry->metadata = IsMetadataRecord(number) || parent_under_extend;
      entry->parent_metadata = parent_under_extend;
      return true;
    }
    current = std::move(next);
  }
  // No names: the root itself.
  entry->inode = std::move(current);
  return true;
}

bool StreamTypeFromName(const std::u16string& name, ATTR_TYPES* type) {
  static const struct {
    const char16_t* name;
    ATTR_TYPES type;
  } kTypes[] = {
      {u"$STANDARD_INFORMATION", AT_STANDARD_INFORMATION},
      {u"$ATTRIBUTE_LIST", AT_ATTRIBUTE_LIST},
      {u"$FILE_NAME", AT_FILE_NAME},
      {u"$OBJECT_ID", AT_OBJECT_ID},
      {u"$SECURITY_DESCRIPTOR", AT_SECURITY_DESCRIPTOR},
      {u"$VOLUME_NAME", AT_VOLUME_NAME},
      {u"$VOLUME_INFORMATION", AT_VOLUME_INFORMATION},
      {u"$DATA", AT_DATA},
      {u"$INDEX_ROOT", AT_INDEX_ROOT},
      {u"$INDEX_ALLOCATION", AT_INDEX_ALLOCATION},
      {u"$BITMAP", AT_BITMAP},
      {u"$REPARSE_POINT", AT_REPARSE_POINT},
      {u"$EA_INFORMATION", AT_EA_INFORMATION},
      {u"$EA", AT_EA},
      {u"$LOGGED_UTILITY_STREAM", AT_LOGGED_UTILITY_STREAM},
  };
  for (const auto& known : kTypes) {
    if (name == known.name) {
      *type = known.type;
      return true;
    }
  }
  return false;
}

EntryInfo NtfsEntryInfo(Inode& inode, const std::u16string& name) {
  ntfs_inode* ni = inode.inode();
  EntryInfo info;
  info.name = name;
  info.attributes = le32_to_cpu(FlagBits(ni->flags)) & 0x7FFFu & ~FILE_ATTRIBUTE_DIRECTORY;
  const bool directory = IsDirectoryInode(ni);
  if (directory) {
    info.attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    DWORD ignored = ERROR_SUCCESS;
    std::shared_ptr<Attribute> data = inode.OpenAttribute(AT_DATA, u"", &ignored);
    if (ntfs_attr* na = data ? data->attr() : nullptr) info.size = static_cast<uint64_t>(na->data_size);
    if (info.attributes == 0) info.attributes = FILE_ATTRIBUTE_NORMAL;
  }
  auto to_filetime = [](sle64 time) {
    const uint64_t value = static_cast<uint64_t>(sle64_to_cpu(time));
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  };
  info.creation = to_filetime(ni->creation_time);
  info.last_access = to_filetime(ni->last_access_time);
  info.last_write = to_filetime(ni->last_data_change_time);
  return info;
}

}  // namespace quarn::ntfs
