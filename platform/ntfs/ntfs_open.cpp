// CreateFileW on an NTFS drive: files, streams, directories and the volume.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files/file_errno.h"
#include "files/file_sharing.h"
#include "ntfs/ntfs_drive.h"
#include "ntfs/flag_bits.h"
#include "ntfs/ntfs_file.h"
#include "ntfs/ntfs_names.h"
#include "files/path_parse.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn::ntfs {
namespace {

// Rights that change a stream's bytes; they are part of kChangeRights.
constexpr ACCESS_MASK kDataWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA;
// Any of these in the requested access makes the open a writing one (`writes` in Open). Writing
// opens are refused on metadata, on streams other than $DATA and on existing read-only files.
constexpr ACCESS_MASK kChangeRights = kDataWriteRights | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA |
                                      DELETE | WRITE_DAC | WRITE_OWNER;
// The attributes CreateFileW may give a new file.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The name of a directory's file-name index. A directory opened with no stream part is opened
// through this stream.
const std::u16string kI30 = u"$I30";

// What stream of the inode a path's stream part names.
struct StreamChoice {
  // The default, kept when the path has no stream part or an empty type, as in "file:name".
  ATTR_TYPES type = AT_DATA;
  std::u16string name;
  bool index = false;  // the directory's own $I30 index (a directory handle)
};

// Fails with ERROR_INVALID_NAME only for an unknown type name. index is true only for a directory
// whose stream is $I30 (any case) of an index type. So "dir:$I30" (type $DATA by default) or
// "dir:s" give false and are opened as streams, not as the directory itself.
bool ChooseStream(const Win32Path& path, bool directory, StreamChoice* choice, DWORD* error) {
  *choice = StreamChoice();
  if (path.has_stream) {
    if (!path.stream_type.empty() && !StreamTypeFromName(path.stream_type, &choice->type)) {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    choice->name = path.stream;
  }
  if (directory) {
    if (!path.has_stream) {
      // A directory named without a stream part is opened as its $I30 allocation.
      choice->type = AT_INDEX_ALLOCATION;
      choice->name = kI30;
    }
    choice->index = NamesEqualNoCase(choice->name, kI30) &&
                    (choice->type == AT_INDEX_ALLOCATION || choice->type == AT_INDEX_ROOT ||
                     choice->type == AT_BITMAP);
  }
  return true;
}


// Creates a file (or directory) in parent; answers its record number.
// Runs under the lock inside the caller's scope.
bool CreateInode(Volume& volume, Inode& parent, const std::u16string& name, mode_t type, DWORD attributes,
                 uint64_t* mft_number, DWORD* error) {
  // Every kept folder place is dropped, so the next lookup walks from the root again.
  volume.folder_places().Forget();  // parent gains a name
  // The name goes in as UTF-16 units with their count; the second argument is a zero security id.
  ntfs_inode* ni = ntfs_create(parent.inode(), const_cpu_to_le32(0),
                               reinterpret_cast<const ntfschar*>(name.data()),
                               static_cast<u8>(name.size()), type);
  if (!ni) {
    *error = Win32ErrorFromErrno(errno);
    return false;
  }
  // Only settable bits reach the inode. 0x80 (NORMAL) or 0x10 (DIRECTORY) are dropped, so 0xA0
  // gives 0x20. The file-name flag is marked dirty as well, so the $FILE_NAME copies carry the new
  // bits.
  if (attributes & kSettableAttributes) {
    SetFlagBits(&ni->flags, FlagBits(ni->flags) | cpu_to_le32(attributes & kSettableAttributes));
    ntfs_inode_mark_dirty(ni);
    NInoFileNameSetDirty(ni);
  }
  *mft_number = ni->mft_no;
  // The new inode goes back to the library at once: from here on it is
  // opened through the volume's cache like every other.
  if (ntfs_inode_close_in_dir(ni, parent.inode()) != 0) {
    *error = Win32ErrorFromErrno(errno);
    return false;
  }
  // This writes the parent's record and index entries. A failure that left no code becomes
  // ERROR_WRITE_FAULT, so the caller always gets one.
  if (!SyncInode(volume, parent, error)) {
    if (*error == ERROR_SUCCESS) *error = ERROR_WRITE_FAULT;
    return false;
  }
  return true;
}

}  // namespace

// The steps run in order: read the intent, look up the path, create the file if allowed, choose
// the stream, check rights, open or create the stream, check CREATE_NEW, take the share grant,
// truncate, and build the handle. The volume lock is held throughout.
std::shared_ptr<KernelObject> NtfsDriveFs::Open(const Win32Path& path, ACCESS_MASK access,
                                                DWORD share, DWORD disposition,
                                                DWORD flags_and_attributes, bool* existed,
                                                DWORD* error) {
  OpenIntent intent;
  // Bad access, disposition or flags fail here, before the lock is taken.
  if (!ReadOpenIntent(access, disposition, flags_and_attributes, &intent, error)) return nullptr;
  auto lock = volume_->Lock();
  NtfsEntry entry;
  if (!LookupNtfsPath(*volume_, path.components, &entry, error)) return nullptr;
  *existed = entry.inode != nullptr;

  // At most one change is open at a time. On an early return, the scope still open is destroyed
  // without commit, so its change is abandoned.
  std::unique_ptr<ChangeScope> scope;
  // Commits and clears the open scope; with no scope it answers true. The scope is moved out so
  // that it is destroyed right after Commit, whether or not Commit succeeds.
  auto commit = [&](DWORD* commit_error) {
    if (!scope) return true;
    std::unique_ptr<ChangeScope> done = std::move(scope);
    return done->Commit(commit_error) != FALSE;
  };

  if (!entry.inode) {
    if (!intent.creates) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    if (path.trailing_separator) {
      *error = ERROR_INVALID_NAME;
      return nullptr;
    }
    // No name may be made in $Extend or under it, and a new file only gets a $DATA stream.
    if (entry.parent_metadata || (path.has_stream && !path.stream_type.empty() &&
                                  path.stream_type != u"$DATA")) {
      *error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    scope = volume_->BeginChange();
    uint64_t number = 0;
    DWORD create_error = ERROR_SUCCESS;
    // The low 16 bits of the flags are taken as attributes, so FILE_FLAG_* bits are cut; ARCHIVE
    // is always added. CreateInode keeps only the settable bits.
    const bool created = CreateInode(*volume_, *entry.parent, entry.name, S_IFREG,
                                     (flags_and_attributes & 0xFFFFu) | FILE_ATTRIBUTE_ARCHIVE,
                                     &number, &create_error);
    DWORD commit_error = ERROR_SUCCESS;
    // Commit runs even when creation failed, so the scope ends here. The creation error comes
    // first when there is one.
    if (!commit(&commit_error) || !created) {
      *error = created ? commit_error : create_error;
      return nullptr;
    }
    // The new file is opened again through the volume's cache by its record number.
    entry.inode = volume_->OpenInode(number, error);
    if (!entry.inode) return nullptr;
  }

  // A file made just above is exempt from the read-only check, so a new read-only file still opens
  // for writing.
  const bool created_here = !*existed;
  ntfs_inode* ni = entry.inode->inode();
  const bool directory_inode = IsDirectoryInode(ni);
  StreamChoice stream;
  if (!ChooseStream(path, directory_inode, &stream, error)) return nullptr;
  // The stored spelling replaces the given one, so the attribute cache and the share key see one
  // name per stream.
  stream.name = StoredStreamName(ni, stream.type, stream.name);
  // A directory handle needs both a directory inode and its $I30 index; "dir:s" is a stream of the
  // directory.
  const bool directory = directory_inode && stream.index;
  const DWORD attributes = le32_to_cpu(FlagBits(ni->flags));

  // What Windows refuses before it looks at the data.
  if (directory) {
    // Directory handles need FILE_FLAG_BACKUP_SEMANTICS. Truncating dispositions are refused, and
    // CREATE_NEW fails with ERROR_FILE_EXISTS.
    if (!(intent.flags & FILE_FLAG_BACKUP_SEMANTICS) || intent.truncates ||
        disposition == CREATE_NEW) {
      *error = disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED;
      return nullptr;
    }
  } else if (path.trailing_separator) {
    *error = ERROR_INVALID_NAME;
    return nullptr;
  }
  // Truncating a file just made counts as no write.
  const bool writes = (access & kChangeRights) != 0 || (intent.truncates && *existed);
  if (writes && !directory &&
      (entry.metadata || stream.type != AT_DATA ||
       (created_here ? false : (attributes & FILE_ATTRIBUTE_READONLY) != 0))) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // A directory handle may change attributes or times, but never delete or change security or
  // owner. A metadata directory takes no write at all.
  if (writes && directory && (entry.metadata || (access & (DELETE | WRITE_DAC | WRITE_OWNER)))) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }

  // The stream: opened, or made when the disposition asks for it.
  std::shared_ptr<Attribute> attribute;
  bool stream_existed = true;
  // Failing to open here is no error: a small directory's index lives only in $INDEX_ROOT, and
  // attribute stays null.
  if (directory && stream.type == AT_INDEX_ALLOCATION) {
    DWORD ignored = ERROR_SUCCESS;
    attribute = entry.inode->OpenAttribute(AT_INDEX_ALLOCATION, kI30, &ignored);  // null while resident
  } else {
    DWORD open_error = ERROR_SUCCESS;
    attribute = entry.inode->OpenAttribute(stream.type, stream.name, &open_error);
    if (!attribute) {
      // Only a named $DATA stream may be added to an existing inode; a missing unnamed stream or
      // any other type is not found.
      const bool can_create =
          intent.creates && stream.type == AT_DATA && !stream.name.empty() && !entry.metadata;
      if (!can_create) {
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
      }
      stream_existed = false;
      scope = volume_->BeginChange();
      DWORD add_error = ERROR_SUCCESS;
      // The stream is added empty and resident, and the inode is then synced within the same
      // change.
      if (ntfs_attr_add(ni, AT_DATA, reinterpret_cast<ntfschar*>(stream.name.data()),
                        static_cast<u8>(stream.name.size()), nullptr, 0) != 0)
        add_error = Win32ErrorFromErrno(errno);
      else if (!SyncInode(*volume_, *entry.inode, &add_error) && add_error == ERROR_SUCCESS)
        add_error = ERROR_WRITE_FAULT;
      DWORD commit_error = ERROR_SUCCESS;
      if (!commit(&commit_error) || add_error != ERROR_SUCCESS) {
        *error = add_error != ERROR_SUCCESS ? add_error : commit_error;
        return nullptr;
      }
      attribute = entry.inode->OpenAttribute(stream.type, stream.name, error);
      if (!attribute) return nullptr;
    }
  }
  // With a stream part, *existed tells about the stream. An existing file whose stream was just
  // added answers false.
  if (path.has_stream) *existed = stream_existed && *existed;
  // CREATE_NEW on an existing file with a new stream name therefore succeeds and creates the
  // stream.
  if (*existed && disposition == CREATE_NEW) {
    *error = ERROR_FILE_EXISTS;
    return nullptr;
  }

  // Sharing, then the truncation the disposition asks for.
  ShareKey key{volume_->device_path(), entry.inode->mft_number(), static_cast<uint32_t>(stream.type),
               UpperName(stream.name)};
  // Every directory handle uses one key, whatever index type the path named.
  if (directory) key.stream_type = AT_INDEX_ALLOCATION, key.stream = kI30;
  std::unique_ptr<ShareGrant> grant = AcquireShare(key, access, share, error);
  if (!grant) return nullptr;
  // Truncation needs an existing target and an opened attribute. A resident-only directory index
  // has none.
  ntfs_attr* truncated = intent.truncates && *existed && attribute ? attribute->attr() : nullptr;
  // An already empty stream needs no change and is not written.
  if (truncated != nullptr && truncated->data_size != 0) {
    scope = volume_->BeginChange();
    DWORD truncate_error = ERROR_SUCCESS;
    if (ntfs_attr_truncate(truncated, 0) != 0)
      truncate_error = Win32ErrorFromErrno(errno);
    else if (!SyncInode(*volume_, *entry.inode, &truncate_error) && truncate_error == ERROR_SUCCESS)
      truncate_error = ERROR_WRITE_FAULT;
    DWORD commit_error = ERROR_SUCCESS;
    if (!commit(&commit_error) || truncate_error != ERROR_SUCCESS) {
      *error = truncate_error != ERROR_SUCCESS ? truncate_error : commit_error;
      return nullptr;
    }
  }

  // The handle is built last, after the share grant, which moves into it.
  NtfsTarget target = NewTarget(directory ? VolumeFileKind::directory : VolumeFileKind::file);
  target.inode = entry.inode;
  target.attribute = attribute;
  target.metadata = entry.metadata;
  return std::make_shared<NtfsFile>(FormatWin32Path(path), access, share, intent.flags,
                                    std::move(target), std::move(grant));
}

// Reads sector 0 uncached and takes a little-endian 64-bit count at offset 0x28. The size is that
// count plus one, times the sector size: 999,999 with 512-byte sectors gives 512,000,000 bytes.
bool NtfsDriveFs::CompleteVolumeTarget(NtfsTarget* target, DWORD* error) {
  uint8_t boot[512];
  if (!volume_->ReadRaw(0, boot, sizeof boot, error)) return false;
  uint64_t sectors = 0;
  std::memcpy(&sectors, boot + 0x28, sizeof sectors);
  target->volume_bytes = (le64_to_cpu(sectors) + 1) * volume_->bytes_per_sector();
  return true;
}

}  // namespace quarn::ntfs
