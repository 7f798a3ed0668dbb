// The process-wide handle table (see kernel_object.h).

#include <mutex>
#include <vector>

#include "sync/kernel_object.h"
#include "win/errors.h"
#include "win/handles.h"

namespace quarn {
namespace {

// Slot i answers to the handle value (i + 1) * 4; free slots are reused
// lowest first, as Windows reuses handle values.
struct HandleTable {
  std::mutex lock;
  std::vector<std::shared_ptr<KernelObject>> slots;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors
  return *table;
}

bool SlotOf(HANDLE handle, size_t* slot) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value % 4 != 0) return false;
  *slot = value / 4 - 1;
  return true;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  size_t slot = 0;
  while (slot < table.slots.size() && table.slots[slot]) ++slot;
  if (slot == table.slots.size()) table.slots.emplace_back();
  table.slots[slot] = std::move(object);
  return reinterpret_cast<HANDLE>((slot + 1) * 4);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  size_t slot;
  std::lock_guard<std::mutex> guard(table.lock);
  if (!SlotOf(handle, &slot) || slot >= table.slots.size() || !table.slots[slot]) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return table.slots[slot];
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
  HandleTable& table = Table();
  size_t slot;
  std::shared_ptr<KernelObject> object;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    if (!SlotOf(handle, &slot) || slot >= table.slots.size() || !table.slots[slot]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    object = std::move(table.slots[slot]);
  }
  return object;
}

}  // namespace quarn

BOOL CloseHandle(HANDLE hObject) {
  // The object's destructor runs outside the table lock when this was the
  // last reference, so closing a file may wait for its volume without
  // holding up every other handle operation.
  std::shared_ptr<quarn::KernelObject> object = quarn::RemoveHandle(hObject);
  return object ? TRUE : FALSE;
}
