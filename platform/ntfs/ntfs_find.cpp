// Attribute queries and directory listings on an NTFS drive.

#include <cerrno>

#include "files/file_errno.h"
#include "ntfs/ntfs_drive.h"
#include "ntfs/ntfs_names.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn::ntfs {
namespace {

// Records 0 through 15 belong to NTFS system files; List compares each root entry's record number
// against this bound.
constexpr uint64_t kFirstUserRecord = 16;

// One name reported by ntfs_readdir, with the record number (sequence number stripped by MREF)
// that List hands to Volume::OpenInode.
struct Listed {
  std::u16string name;
  uint64_t mft_number;
};

// ntfs_readdir's callback: keeps every name but the DOS 8.3 aliases.
int CollectName(void* context, const ntfschar* name, const int name_len, const int name_type,
                const s64, const MFT_REF mref, const unsigned) {
  // Returning 0 keeps ntfs_readdir walking, for a skipped alias as much as for a kept name.
  if (name_type == FILE_NAME_DOS) return 0;
  auto* names = static_cast<std::vector<Listed>*>(context);
  // name_len counts UTF-16 units; they are copied as the library hands them, with no byte-order
  // conversion.
  names->push_back(Listed{std::u16string(reinterpret_cast<const char16_t*>(name),
                                         static_cast<size_t>(name_len)),
                          MREF(mref)});
  return 0;
}

}  // namespace

bool NtfsDriveFs::Stat(const Win32Path& path, EntryInfo* info, DWORD* error) {
  auto lock = volume_->Lock();
  NtfsEntry entry;
  if (!LookupNtfsPath(*volume_, path.components, &entry, error)) return false;
  if (!entry.inode) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  // A suffix without a type checks a $DATA stream, so "f:s" and "f:s:$DATA" test the same
  // attribute; an unknown type name fails before any lookup.
  if (path.has_stream) {
    ATTR_TYPES type = AT_DATA;
    if (!path.stream_type.empty() && !StreamTypeFromName(path.stream_type, &type)) {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    // The stream name is first turned into its stored spelling, so the existence check finds "f:S"
    // when the stream is stored as "s".
    const std::u16string stream = StoredStreamName(entry.inode->inode(), type, path.stream);
    if (!ntfs_attr_exist(entry.inode->inode(), type,
                         reinterpret_cast<const ntfschar*>(stream.data()),
                         static_cast<u32>(stream.size()))) {
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
  }
  std::u16string name;
  // The root has no parent and keeps an empty name; any other entry reports the spelling stored in
  // its parent, so a path given in another case, or by its DOS alias, shows the long stored name.
  if (entry.parent) name = StoredName(*entry.inode, entry.parent->mft_number(), entry.name);
  *info = NtfsEntryInfo(*entry.inode, name);
  return true;
}

bool NtfsDriveFs::List(const Win32Path& directory, std::vector<EntryInfo>* entries,
                       DWORD* error) {
  entries->clear();
  auto lock = volume_->Lock();
  NtfsEntry entry;
  if (!LookupNtfsPath(*volume_, directory.components, &entry, error)) return false;
  if (!entry.inode || !IsDirectoryInode(entry.inode->inode())) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::vector<Listed> names;
  s64 position = 0;
  if (ntfs_readdir(entry.inode->inode(), &position, &names, CollectName) != 0) {
    *error = Win32ErrorFromErrno(errno);
    return false;
  }
  // The root gets no "." or ".."; any other directory gets both first, built from itself and its
  // parent, which LookupNtfsPath fills for every path but the root.
  const bool root = directory.components.empty();
  if (!root) {
    entries->push_back(NtfsEntryInfo(*entry.inode, u"."));
    entries->push_back(NtfsEntryInfo(*entry.parent, u".."));
  }
  for (const Listed& listed : names) {
    // Dot names coming from ntfs_readdir are dropped, so they neither appear twice nor show up in
    // the root.
    if (listed.name == u"." || listed.name == u"..") continue;
    // The system files of the root are there to be opened, not listed.
    if (root && listed.mft_number < kFirstUserRecord) continue;
    // An entry whose record cannot be read (a damaged MFT record) is left
    // out; its healthy siblings are still listed.
    std::shared_ptr<Inode> child = volume_->OpenInode(listed.mft_number, error);
    // Only running out of memory ends the whole listing; any other error just drops that one
    // entry.
    if (!child && *error == ERROR_NOT_ENOUGH_MEMORY) return false;
    if (!child) continue;
    entries->push_back(NtfsEntryInfo(*child, listed.name));
  }
  return true;
}

}  // namespace quarn::ntfs
