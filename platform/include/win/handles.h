// Closing handles of every kind of kernel object.
#pragma once

#include "win/types.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

// Closes one handle; the object goes when its last handle is closed.
// Fails with ERROR_INVALID_HANDLE for a value that is not an open handle.
BOOL CloseHandle(HANDLE hObject);
