// Between the Win32 error codes the shared implementation answers and the
// NTSTATUS codes of the native calls.
#pragma once

#include "win/types.h"

namespace quarn {

// The status a native call answers for a Win32 error of the shared code
// (STATUS_UNSUCCESSFUL for one without a counterpart).
NTSTATUS StatusFromWin32(DWORD error);

}  // namespace quarn
