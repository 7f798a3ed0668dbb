// Kernel objects and the process's handle table.
//
// Every HANDLE the layer gives out names one entry of a process-wide table;
// the entry holds a reference to the object (an event, a thread, an open file,
// a mapping ...). An object lives while any handle or any internal user still
// refers to it, as on Windows. Handle values are small multiples of four, so a
// stale or forged value is recognised and answered with ERROR_INVALID_HANDLE
// rather than followed.
#pragma once

#include <memory>

#include "win/types.h"

namespace quarn {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;
};

// Adds a handle for the object; returns nullptr (ERROR_NOT_ENOUGH_MEMORY)
// only when the table cannot grow.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or nullptr with ERROR_INVALID_HANDLE set.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// The object behind a handle when it is of type T; otherwise nullptr with
// ERROR_INVALID_HANDLE set.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle);

// Removes a handle from the table and returns its object (nullptr with
// ERROR_INVALID_HANDLE when the value names no open handle).
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

}  // namespace quarn

#include "sync/kernel_object_inl.h"
