// The $FILE_NAME attributes of an inode (ntfs_names.h), CreateDirectoryW and
// DeleteFileW on an NTFS drive.

#include "ntfs/ntfs_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "files/file_errno.h"
#include "files/file_sharing.h"
#include "ntfs/ntfs_drive.h"
#include "ntfs/flag_bits.h"
#include "files/path_parse.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn::ntfs {
namespace {

// One $FILE_NAME attribute: the name as stored, its parent's record number with the sequence
// number stripped, and its namespace type, which tells DOS aliases from long names.
struct FileName {
  std::u16string name;
  uint64_t parent;
  u8 type;
};

// Every resident $FILE_NAME of the inode, DOS aliases included, in attribute order; empty when no
// search context can be had.
std::vector<FileName> FileNamesOf(ntfs_inode* ni) {
  std::vector<FileName> names;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  if (!ctx) return names;
  while (!ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx)) {
    if (ctx->attr->non_resident) continue;
    const auto* fn = reinterpret_cast<const FILE_NAME_ATTR*>(
        reinterpret_cast<const u8*>(ctx->attr) + le16_to_cpu(ctx->attr->value_offset));
    // The name is copied as raw UTF-16 units in on-disk order, file_name_length of them.
    std::u16string name(fn->file_name_length, u'\0');
    std::memcpy(name.data(), reinterpret_cast<const u8*>(fn) + offsetof(FILE_NAME_ATTR, file_name),
                name.size() * sizeof(char16_t));
    names.push_back(FileName{std::move(name), MREF_LE(fn->parent_directory), FlagBits(fn->file_name_type)});
  }
  ntfs_attr_put_search_ctx(ctx);
  return names;
}

// The complete $FILE_NAME values of an inode.
std::vector<std::vector<u8>> FileNameValuesOf(ntfs_inode* ni) {
  // Unlike FileNamesOf, this keeps each whole value, value_length bytes from value_offset, because
  // SyncInode uses the complete value as the key of an $I30 index lookup.
  std::vector<std::vector<u8>> values;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  if (!ctx) return values;
  while (!ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx)) {
    if (ctx->attr->non_resident) continue;
    const u8* value = reinterpret_cast<const u8*>(ctx->attr) + le16_to_cpu(ctx->attr->value_offset);
    values.emplace_back(value, value + le32_to_cpu(ctx->attr->value_length));
  }
  ntfs_attr_put_search_ctx(ctx);
  return values;
}

// Handed a null buffer and a zero length, ntfs_ucstombs allocates the output itself, and it is
// freed here; a failed conversion yields an empty string.
std::string Utf8Of(const std::u16string& text) {
  char* out = nullptr;
  const int length = ntfs_ucstombs(reinterpret_cast<const ntfschar*>(text.data()),
                                   static_cast<int>(text.size()), &out, 0);
  std::string result = length >= 0 && out ? std::string(out, static_cast<size_t>(length)) : "";
  free(out);
  return result;
}

}  // namespace

bool SyncInode(Volume& volume, Inode& inode, DWORD* error) {
  ntfs_inode* ni = inode.inode();
  // The dirty flag is cleared as it is tested. While it was set, each of the inode's names has its
  // entry in the parent directory's $I30 index refreshed from the inode, and each such parent is
  // written back. The inode's own record is written in every case.
  if (NInoFileNameTestAndClearDirty(ni)) {
    const bool directory = IsDirectoryInode(ni);
    for (const std::vector<u8>& value : FileNameValuesOf(ni)) {
      FILE_NAME_ATTR key;
      std::memcpy(&key, value.data(), std::min(value.size(), sizeof key));
      const uint64_t parent = MREF_LE(key.parent_directory);
      // A name whose parent is the inode itself (the root's names point at the root) reuses the
      // inode rather than opening it again.
      std::shared_ptr<Inode> directory_inode =
          parent == inode.mft_number() ? nullptr : volume.OpenInode(parent, error);
      ntfs_inode* dir = parent == inode.mft_number() ? ni : (directory_inode ? directory_inode->inode() : nullptr);
      if (!dir) return false;
      // The 4 is the length, in characters, of the index name NTFS_INDEX_I30 ("$I30").
      ntfs_index_context* ictx = ntfs_index_ctx_get(dir, NTFS_INDEX_I30, 4);
      if (!ictx) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
      }
      // The full $FILE_NAME value is the key, so only this name's entry is found; a name absent
      // from the index is left untouched and the loop moves on.
      if (!ntfs_index_lookup(value.data(), static_cast<int>(value.size()), ictx)) {
        FILE_NAME_ATTR* entry = &ictx->entry->key.file_name;
        u8* attributes = reinterpret_cast<u8*>(entry) + offsetof(FILE_NAME_ATTR, file_attributes);
        // Only the FILE_ATTR_VALID_FLAGS bits of the entry are replaced from the inode's flags;
        // its other bits keep their stored values.
        SetFlagBitsAt<uint32_t>(attributes, (FlagBitsAt<uint32_t>(attributes) & ~FILE_ATTR_VALID_FLAGS) |
                                                (FlagBits(ni->flags) & FILE_ATTR_VALID_FLAGS));
        // A directory's index entries report zero allocated and data sizes; a file's report the
        // inode's sizes.
        entry->allocated_size = directory ? const_cpu_to_sle64(0) : cpu_to_sle64(ni->allocated_size);
        entry->data_size = directory ? const_cpu_to_sle64(0) : cpu_to_sle64(ni->data_size);
        entry->creation_time = ni->creation_time;
        entry->last_data_change_time = ni->last_data_change_time;
        entry->last_mft_change_time = ni->last_mft_change_time;
        entry->last_access_time = ni->last_access_time;
        // Marking the entry dirty lets the ntfs_index_ctx_put that follows write the changed index
        // block back.
        ntfs_index_entry_mark_dirty(ictx);
      }
      ntfs_index_ctx_put(ictx);
      // Each parent is written as soon as its entry changes, so a failure on a later name leaves
      // earlier parents already written.
      if (dir != ni) {
        NInoFileNameClearDirty(dir);  // its own names are its parent's business, not this change's
        if (ntfs_inode_sync(dir) != 0) {
          *error = Win32ErrorFromErrno(errno);
          return false;
        }
      }
    }
  }
  if (ntfs_inode_sync(ni) != 0) {
    *error = Win32ErrorFromErrno(errno);
    return false;
  }
  return true;
}

// Returns the stored spelling of the inode's name in parent that equals given when case is
// ignored. When the only match is a DOS alias, it returns the first non-DOS name of the inode in
// that parent instead, so "PROGRA~1" yields "Program Files" when that is the long name there. When
// nothing matches, given comes back unchanged.
std::u16string StoredName(Inode& inode, uint64_t parent, const std::u16string& given) {
  const std::vector<FileName> names = FileNamesOf(inode.inode());
  bool alias = false;
  for (const FileName& name : names) {
    if (name.parent != parent || !NamesEqualNoCase(name.name, given)) continue;
    if (name.type != FILE_NAME_DOS) return name.name;
    alias = true;
  }
  if (alias) {
    for (const FileName& name : names)
      if (name.parent == parent && name.type != FILE_NAME_DOS) return name.name;
  }
  return given;
}

std::u16string StoredStreamName(ntfs_inode* ni, ATTR_TYPES type, const std::u16string& given) {
  // An empty name stands for the unnamed stream and is returned as it is.
  if (given.empty()) return given;
  std::u16string found = given;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  if (!ctx) return found;
  // A null name matches every name of the type.
  while (!ntfs_attr_lookup(type, nullptr, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx)) {
    const ATTR_RECORD* a = ctx->attr;
    std::u16string name(a->name_length, u'\0');
    std::memcpy(name.data(), reinterpret_cast<const u8*>(a) + le16_to_cpu(a->name_offset),
                name.size() * sizeof(char16_t));
    // The first named attribute of the type that equals given when case is ignored supplies the
    // stored spelling; when none matches, given is returned.
    if (!name.empty() && NamesEqualNoCase(name, given)) {
      found = name;
      break;
    }
  }
  ntfs_attr_put_search_ctx(ctx);
  return found;
}

bool NtfsDriveFs::MakeDirectory(const Win32Path& path, DWORD* error) {
  if (path.is_root()) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  if (path.has_stream) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  auto lock = volume_->Lock();
  NtfsEntry entry;
  if (!LookupNtfsPath(*volume_, path.components, &entry, error)) return false;
  if (entry.inode) {
    *error = ERROR_ALREADY_EXISTS;
    return false;
  }
  // Nothing may be created inside $Extend or any folder under it.
  if (entry.parent_metadata) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  volume_->folder_places().Forget();  // the folder gains a name
  std::unique_ptr<ChangeScope> scope = volume_->BeginChange();
  DWORD create_error = ERROR_SUCCESS;
  // S_IFDIR makes the new inode a directory; ntfs_inode_close_in_dir then closes it against its
  // parent, and the parent is synced so its index reaches the disk inside the scope.
  ntfs_inode* ni = ntfs_create(entry.parent->inode(), const_cpu_to_le32(0),
                               reinterpret_cast<const ntfschar*>(entry.name.data()),
                               static_cast<u8>(entry.name.size()), S_IFDIR);
  if (!ni) create_error = Win32ErrorFromErrno(errno);
  else if (ntfs_inode_close_in_dir(ni, entry.parent->inode()) != 0)
    create_error = Win32ErrorFromErrno(errno);
  else if (!SyncInode(*volume_, *entry.parent, &create_error) && create_error == ERROR_SUCCESS)
    create_error = ERROR_WRITE_FAULT;
  DWORD commit_error = ERROR_SUCCESS;
  // Commit runs even after a failed step, so the scope always ends; the step's error is reported
  // ahead of the commit's.
  const BOOL committed = scope->Commit(&commit_error);
  if (create_error != ERROR_SUCCESS || !committed) {
    *error = create_error != ERROR_SUCCESS ? create_error : commit_error;
    return false;
  }
  return true;
}

bool NtfsDriveFs::Delete(const Win32Path& path, DWORD* error) {
  if (path.is_root()) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  auto lock = volume_->Lock();
  NtfsEntry entry;
  if (!LookupNtfsPath(*volume_, path.components, &entry, error)) return false;
  if (!entry.inode) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  ntfs_inode* ni = entry.inode->inode();
  // System files, and files whose flags carry the read-only bit, are never deleted.
  if (entry.metadata || (le32_to_cpu(FlagBits(ni->flags)) & FILE_ATTRIBUTE_READONLY)) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  const std::string& store = volume_->device_path();
  const uint64_t number = entry.inode->mft_number();
  // A path such as "f::$DATA" has a stream suffix but an empty stream name, so it deletes the
  // whole file rather than a stream.
  const bool named_stream = path.has_stream && !path.stream.empty();
  // Only $DATA streams can be removed by name; any other stream type in the path is refused.
  if (path.has_stream && !path.stream_type.empty() && path.stream_type != u"$DATA") {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }

  if (named_stream) {
    // Only the stream goes; the file stays.
    const std::u16string stream = StoredStreamName(ni, AT_DATA, path.stream);
    if (!ntfs_attr_exist(ni, AT_DATA, reinterpret_cast<const ntfschar*>(stream.data()),
                         static_cast<u32>(stream.size()))) {
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    // A handle open on this same stream, matched by upper-cased name, blocks its removal.
    if (IsFileOpen(store, number, AT_DATA, UpperName(stream), false)) {
      *error = ERROR_SHARING_VIOLATION;
      return false;
    }
    std::unique_ptr<ChangeScope> scope = volume_->BeginChange();
    DWORD remove_error = ERROR_SUCCESS;
    if (ntfs_attr_remove(ni, AT_DATA, const_cast<ntfschar*>(reinterpret_cast<const ntfschar*>(stream.data())),
                         static_cast<u32>(stream.size())) != 0)
      remove_error = Win32ErrorFromErrno(errno);
    else if (!SyncInode(*volume_, *entry.inode, &remove_error) && remove_error == ERROR_SUCCESS)
      remove_error = ERROR_WRITE_FAULT;
    DWORD commit_error = ERROR_SUCCESS;
    const BOOL committed = scope->Commit(&commit_error);
    if (remove_error != ERROR_SUCCESS || !committed) {
      *error = remove_error != ERROR_SUCCESS ? remove_error : commit_error;
      return false;
    }
    return true;
  }

  if (IsDirectoryInode(ni)) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  // The library frees a record only while nobody uses it: a file open in
  // this process is refused, whether or not its opens share deletion.
  if (IsFileOpen(store, number, 0, u"", true)) {
    *error = ERROR_SHARING_VIOLATION;
    return false;
  }
  // The stored long name is passed, so a path that used another case or the DOS alias still names
  // the entry ntfs_delete removes.
  const std::u16string name = StoredName(*entry.inode, entry.parent->mft_number(), entry.name);
  std::string linux_path;
  // ntfs_delete also takes the file's path as UTF-8, built here from the components as "/a/b".
  for (const std::u16string& component : path.components) linux_path += "/" + Utf8Of(component);

  // ntfs_delete closes both the file's inode and its directory's, so both
  // leave the volume's cache for it; a directory that some handle holds
  // cannot, and the deletion is refused rather than risked.
  volume_->folder_places().Forget();  // the folder loses a file's name
  std::unique_ptr<ChangeScope> scope = volume_->BeginChange();
  DWORD delete_error = ERROR_SUCCESS;
  // The parent is taken from the cache first; if the file itself cannot be taken, the parent, now
  // owned here, is closed again and no deletion happens.
  ntfs_inode* directory = volume_->TakeInode(std::move(entry.parent), &delete_error);
  ntfs_inode* taken = directory ? volume_->TakeInode(std::move(entry.inode), &delete_error) : nullptr;
  if (directory && !taken) {
    if (ntfs_inode_close(directory) != 0 && delete_error == ERROR_SUCCESS)
      delete_error = Win32ErrorFromErrno(errno);
  } else if (taken) {
    if (ntfs_delete(volume_->vol(), linux_path.c_str(), taken, directory,
                    const_cast<ntfschar*>(reinterpret_cast<const ntfschar*>(name.data())),
                    static_cast<u8>(name.size())) != 0)
      delete_error = Win32ErrorFromErrno(errno);
  }
  DWORD commit_error = ERROR_SUCCESS;
  // As in MakeDirectory, the commit always runs, and the deletion's own error wins over the
  // commit's.
  const BOOL committed = scope->Commit(&commit_error);
  if (delete_error != ERROR_SUCCESS || !committed) {
    *error = delete_error != ERROR_SUCCESS ? delete_error : commit_error;
    return false;
  }
  return true;
}

}  // namespace quarn::ntfs
