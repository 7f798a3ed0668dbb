// Named mutexes, shared by the processes of one machine (named_mutex.cpp).
#pragma once

#include "win/types.h"

namespace quarn {

// CreateMutexW and OpenMutexW for a non-empty name; the same results.
HANDLE CreateNamedMutex(bool initial_owner, const WCHAR* name);
HANDLE OpenNamedMutex(const WCHAR* name);

}  // namespace quarn
