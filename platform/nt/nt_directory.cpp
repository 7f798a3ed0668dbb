// NtQueryDirectoryFile: the listing of an open folder (the one FindFirstFileW
// takes, file_core.h), handed out a few entries at a time. Each folder
// handle keeps its listing and cursor here until the handle goes.

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>

#include "files/file_core.h"
#include "nt/files.h"
#include "nt/status.h"
#include "nt/nt_names.h"
#include "nt/nt_status_map.h"
#include "files/path_parse.h"
#include "win/errors.h"

namespace {

struct Listing {
  std::weak_ptr<quarn::FileObject> owner;  // the handle's object, to tell a reused address
  std::vector<quarn::EntryInfo> entries;
  size_t next = 0;
};

std::mutex g_listings_lock;
std::map<const quarn::FileObject*, Listing>& Listings() {
  static auto* listings = new std::map<const quarn::FileObject*, Listing>;  // outlives exit
  return *listings;
}

// Forgets the listings of folders whose handles are all gone.
void DropClosed(std::map<const quarn::FileObject*, Listing>& listings) {
  // erase returns the following iterator, so removing while walking keeps the loop valid.
  for (auto it = listings.begin(); it != listings.end();)
    it = it->second.owner.expired() ? listings.erase(it) : std::next(it);
}

// Each entry is this fixed head followed by the name in UTF-16 with no terminating null.
constexpr size_t kNameOffset = offsetof(FILE_BOTH_DIR_INFORMATION, FileName);

// Rounds up to a multiple of 8: 93 becomes 96, 96 stays 96.
size_t AlignedSize(size_t size) { return (size + 7) & ~static_cast<size_t>(7); }

// Joins the two 32-bit halves: high 1 and low 2 give 0x100000002.
LARGE_INTEGER Large(const FILETIME& time) {
  LARGE_INTEGER value;
  value.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                         time.dwLowDateTime);
  return value;
}

// Writes one entry at out; its size in bytes.
size_t WriteEntry(const quarn::EntryInfo& entry, unsigned char* out) {
  // Fields not set here, NextEntryOffset and the short name among them, stay zero; the caller
  // patches NextEntryOffset once a following entry is written.
  FILE_BOTH_DIR_INFORMATION head{};
  head.CreationTime = Large(entry.creation);
  head.LastAccessTime = Large(entry.last_access);
  head.LastWriteTime = Large(entry.last_write);
  head.ChangeTime = head.LastWriteTime;
  head.EndOfFile.QuadPart = static_cast<LONGLONG>(entry.size);
  head.AllocationSize.QuadPart = static_cast<LONGLONG>(entry.size);
  head.FileAttributes = entry.attributes;
  // The name length is in bytes: a 5-unit name gives 10.
  head.FileNameLength = static_cast<ULONG>(entry.name.size() * sizeof(WCHAR));
  // Only the head up to FileName is copied, so nothing past the entry's own bytes is written; the
  // returned size excludes padding, which the caller adds when it aligns the next start.
  std::memcpy(out, &head, kNameOffset);
  std::memcpy(out + kNameOffset, entry.name.data(), head.FileNameLength);
  return kNameOffset + head.FileNameLength;
}

}  // namespace

NTSTATUS NtQueryDirectoryFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID,
                              PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation, ULONG Length,
                              FILE_INFORMATION_CLASS FileInformationClass,
                              BOOLEAN ReturnSingleEntry, PUNICODE_STRING FileName,
                              BOOLEAN RestartScan) {
  // Only synchronous FileBothDirectoryInformation queries are served: each call copies entries
  // from the handle's stored cursor into the buffer and moves the cursor past them, so repeated
  // calls walk the folder a bufferful at a time.
  if (IoStatusBlock == nullptr || FileInformation == nullptr) return STATUS_ACCESS_VIOLATION;
  if (Event != nullptr || ApcRoutine != nullptr) return STATUS_NOT_SUPPORTED;
  if (FileInformationClass != FileBothDirectoryInformation) return STATUS_INVALID_PARAMETER;
  std::shared_ptr<quarn::FileObject> folder = quarn::LookupHandleAs<quarn::FileObject>(FileHandle);
  if (!folder) {
    // A live handle of another kind is told apart from a handle that names nothing.
    return quarn::LookupHandle(FileHandle) ? STATUS_OBJECT_TYPE_MISMATCH : STATUS_INVALID_HANDLE;
  }
  if (!folder->is_directory()) return STATUS_INVALID_PARAMETER;

  // The lock is held for the whole query, so two calls on the same handle never hand out the same
  // entry twice or step the cursor together.
  std::lock_guard<std::mutex> guard(g_listings_lock);
  auto& listings = Listings();
  // Pruning before the lookup matters: a new folder object at the address of a closed one must not
  // pick up the old listing and cursor.
  DropClosed(listings);
  auto found = listings.find(folder.get());
  // The folder is listed and filtered only on the first query of a handle or on RestartScan; a
  // different FileName passed later without RestartScan is ignored, as the stored listing is
  // reused.
  if (found == listings.end() || RestartScan) {
    Listing listing;
    listing.owner = folder;
    DWORD error = ERROR_SUCCESS;
    std::vector<quarn::EntryInfo> entries;
    // On failure nothing is stored, so an earlier listing of this handle, and its cursor, stay as
    // they were.
    if (!quarn::ListOpenDirectory(*folder, &entries, &error)) {
      IoStatusBlock->Status = quarn::StatusFromWin32(error);
      IoStatusBlock->Information = 0;
      return IoStatusBlock->Status;
    }
    // An absent or empty FileName keeps every entry.
    const std::u16string pattern = quarn::TextOf(FileName);
    for (quarn::EntryInfo& entry : entries)
      if (pattern.empty() || quarn::MatchesWildcard(pattern, entry.name))
        listing.entries.push_back(std::move(entry));
    // insert_or_assign replaces any old listing, which puts the cursor back to 0 on RestartScan.
    found = listings.insert_or_assign(folder.get(), std::move(listing)).first;
  }
  Listing& listing = found->second;

  auto* out = static_cast<unsigned char*>(FileInformation);
  size_t used = 0;
  size_t last_entry = 0;
  bool any = false;
  while (listing.next < listing.entries.size()) {
    const quarn::EntryInfo& entry = listing.entries[listing.next];
    // Entries start on 8-byte boundaries: after an entry ending at byte 93 the next starts at 96.
    const size_t start = AlignedSize(used);
    const size_t size = kNameOffset + entry.name.size() * sizeof(WCHAR);
    // An entry that does not fit ends the batch; the cursor stays on it, so the next call begins
    // with it.
    if (start + size > Length) break;
    if (any) {
      // NextEntryOffset is the first field of the entry before.
      const ULONG offset = static_cast<ULONG>(start - last_entry);
      std::memcpy(out + last_entry, &offset, sizeof offset);
    }
    used = start + WriteEntry(entry, out + start);
    last_entry = start;
    any = true;
    ++listing.next;
    if (ReturnSingleEntry) break;
  }
  // Information counts up to the end of the last entry, without padding after it.
  IoStatusBlock->Information = used;
  if (any) IoStatusBlock->Status = STATUS_SUCCESS;
  else if (listing.next >= listing.entries.size()) IoStatusBlock->Status = STATUS_NO_MORE_FILES;
  else IoStatusBlock->Status = STATUS_BUFFER_OVERFLOW;
  return IoStatusBlock->Status;
}
