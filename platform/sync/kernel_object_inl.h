/*
 * Looks up a handle's object and narrows it to T by dynamic cast, so a handle of another kind
 * fails with ERROR_INVALID_HANDLE.
 */
#pragma once

#include "win/errors.h"

namespace quarn {

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (!object) return nullptr;
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) SetLastError(ERROR_INVALID_HANDLE);
  return typed;
}

}  // namespace quarn
