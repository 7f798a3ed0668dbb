// The process's table of open files and their share modes (file_sharing.h).

#include "files/file_sharing.h"

#include <map>
#include <mutex>

#include "win/errors.h"
#include "win/files.h"

namespace quarn {
namespace {

// Execute counts as reading and append counts as writing, both for the share checks and for
// attribute-only detection.
constexpr ACCESS_MASK kReadRights = FILE_READ_DATA | FILE_EXECUTE;
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA;

struct Open {
  ShareKey key;
  ACCESS_MASK access;
  DWORD share;
  bool checked;  // asked for data access, so takes part in share checks
};

struct Table {
  std::mutex lock;
  // Ids start at 1 and only grow, so no two grants in the process share an id.
  uint64_t next_id = 1;
  std::map<uint64_t, Open> opens;
};

Table& Opens() {
  static Table* table = new Table;  // outlives the handles closed by static destructors
  return *table;
}

// An open with none of these rights, such as one asking only FILE_READ_ATTRIBUTES, takes part in
// no share check.
bool TakesPartInSharing(ACCESS_MASK access) {
  return (access & (kReadRights | kWriteRights | DELETE)) != 0;
}

}  // namespace

ShareGrant::~ShareGrant() {
  // Each id is unique, so this removes only this grant's own entry.
  Table& table = Opens();
  std::lock_guard<std::mutex> guard(table.lock);
  table.opens.erase(id_);
}

std::unique_ptr<ShareGrant> AcquireShare(const ShareKey& key, ACCESS_MASK access, DWORD share,
                                         DWORD* error) {
  Table& table = Opens();
  std::lock_guard<std::mutex> guard(table.lock);
  const bool checked = TakesPartInSharing(access);
  // An unchecked open skips the loop and is entered with checked false, so later checked opens
  // ignore it as well.
  if (checked) {
    const bool reads = access & kReadRights, writes = access & kWriteRights,
               deletes = access & DELETE;
    for (const auto& [id, open] : table.opens) {
      if (!open.checked || open.key != key) continue;
      // Both directions are tested. Suppose an existing open reads and shares only reading. A new
      // writer conflicts because writing is not shared, and a new reader with share 0 conflicts
      // because it does not share reading.
      const bool conflict = (reads && !(open.share & FILE_SHARE_READ)) ||
                            (writes && !(open.share & FILE_SHARE_WRITE)) ||
                            (deletes && !(open.share & FILE_SHARE_DELETE)) ||
                            ((open.access & kReadRights) && !(share & FILE_SHARE_READ)) ||
                            ((open.access & kWriteRights) && !(share & FILE_SHARE_WRITE)) ||
                            ((open.access & DELETE) && !(share & FILE_SHARE_DELETE));
      if (conflict) {
        *error = ERROR_SHARING_VIOLATION;
        return nullptr;
      }
    }
  }
  // The entry is added under the same lock as the check, so two concurrent opens cannot both pass
  // against each other.
  const uint64_t id = table.next_id++;
  table.opens.emplace(id, Open{key, access, share, checked});
  return std::make_unique<ShareGrant>(id);
}

bool IsFileOpen(const std::string& store, uint64_t file, uint32_t stream_type,
                const std::u16string& stream, bool whole_file) {
  Table& table = Opens();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const auto& [id, open] : table.opens) {
    // Unlike the share checks, attribute-only opens count here. When whole_file is set, the stream
    // fields are ignored.
    if (open.key.store != store || open.key.file != file) continue;
    if (whole_file || (open.key.stream_type == stream_type && open.key.stream == stream))
      return true;
  }
  return false;
}

bool DeleteWouldViolateSharing(const std::string& store, uint64_t file) {
  Table& table = Opens();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const auto& [id, open] : table.opens) {
    // Only opens with data access count, on any stream of the file; attribute-only opens never
    // block deletion.
    if (open.checked && open.key.store == store && open.key.file == file &&
        !(open.share & FILE_SHARE_DELETE))
      return true;
  }
  return false;
}

}  // namespace quarn
