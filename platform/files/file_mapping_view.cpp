// MapViewOfFile, MapViewOfFileEx and UnmapViewOfFile. Each view keeps its
// section alive (as on Windows, a view outlives the handle it was made
// from), so a named mapping stays held by this process while a view exists.

#include <sys/mman.h>

#include <map>
#include <mutex>

#include "files/file_mapping.h"
#include "win/errors.h"
#include "win/mapping.h"

namespace quarn {
namespace {

// File offsets must be multiples of 64 KiB. 0x20000 is accepted, and 0x1000 fails with
// ERROR_MAPPED_ALIGNMENT.
constexpr uint64_t kAllocationGranularity = 64 * 1024;

// The length is kept because munmap needs it. The shared section keeps the descriptor open while
// the view exists.
struct View {
  std::shared_ptr<MappingSection> section;
  size_t length;
};

struct ViewTable {
  std::mutex lock;
  std::map<const void*, View> views;
};

ViewTable& TheViews() {
  static ViewTable* table = new ViewTable;  // outlives static destructors
  return *table;
}

}  // namespace
}  // namespace quarn

LPVOID MapViewOfFileEx(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                       DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap, LPVOID lpBaseAddress) {
  std::shared_ptr<quarn::MappingHandle> handle = quarn::LookupHandleAs<quarn::MappingHandle>(hFileMappingObject);
  if (!handle) return nullptr;
  const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  // Write takes precedence: FILE_MAP_WRITE | FILE_MAP_COPY makes a shared writable view, not a
  // private one.
  const bool copy = !write && (dwDesiredAccess & FILE_MAP_COPY) != 0;
  const bool read = (dwDesiredAccess & FILE_MAP_READ) != 0;
  if (!write && !copy && !read) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the strongest right requested is checked against the handle's access.
  DWORD needed = write ? FILE_MAP_WRITE : copy ? FILE_MAP_COPY : FILE_MAP_READ;
  // A read-only handle grants copy views as well, as it does on Windows.
  if ((handle->access() & needed) == 0 && !(copy && (handle->access() & FILE_MAP_READ))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % quarn::kAllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  const std::shared_ptr<quarn::MappingSection>& section = handle->section();
  // The offset must lie inside the section, and a length of 0 means up to its end. With size
  // 0x30000 and offset 0x10000, length 0 maps 0x20000 bytes, while length 0x30000 fails.
  if (offset >= section->size() ||
      (dwNumberOfBytesToMap != 0 && dwNumberOfBytesToMap > section->size() - offset)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t length = dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap : section->size() - offset;
  // A copy view is writable but MAP_PRIVATE, so its writes stay in this view and never reach the
  // section or other processes.
  int protection = PROT_READ | (write || copy ? PROT_WRITE : 0);
  // MAP_FIXED_NOREPLACE fails instead of replacing a mapping already at the requested address.
  int flags = (copy ? MAP_PRIVATE : MAP_SHARED) | (lpBaseAddress != nullptr ? MAP_FIXED_NOREPLACE : 0);
  void* view = mmap(lpBaseAddress, length, protection, flags, section->fd(), static_cast<off_t>(offset));
  // A kernel that takes the address only as a hint may place the view elsewhere. Such a view is
  // unmapped and the call fails with ERROR_INVALID_ADDRESS.
  if (view == MAP_FAILED || (lpBaseAddress != nullptr && view != lpBaseAddress)) {
    if (view != MAP_FAILED) munmap(view, length);
    SetLastError(lpBaseAddress != nullptr ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  quarn::ViewTable& table = quarn::TheViews();
  std::lock_guard<std::mutex> guard(table.lock);
  // Views are keyed by their start address, the only address UnmapViewOfFile accepts.
  table.views[view] = quarn::View{section, length};
  return view;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  return MapViewOfFileEx(hFileMappingObject, dwDesiredAccess, dwFileOffsetHigh, dwFileOffsetLow,
                         dwNumberOfBytesToMap, nullptr);
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  quarn::View view;
  {
    quarn::ViewTable& table = quarn::TheViews();
    std::lock_guard<std::mutex> guard(table.lock);
    // Only an exact start address is found; an address inside a view fails with
    // ERROR_INVALID_ADDRESS.
    auto found = table.views.find(lpBaseAddress);
    if (found == table.views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // Moving the entry out keeps the section alive past munmap. The entry is removed under the
    // lock, but munmap runs outside it.
    view = std::move(found->second);
    table.views.erase(found);
  }
  munmap(const_cast<void*>(lpBaseAddress), view.length);
  return TRUE;  // the section goes with `view` when this was its last user
}
