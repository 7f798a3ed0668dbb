// The Win32 error code for an errno value of Linux or of libntfs-3g.
#pragma once

#include "win/types.h"

namespace quarn {

// Maps errno values to the error a Windows file call would report for the
// same cause; anything unforeseen becomes ERROR_GEN_FAILURE.
DWORD Win32ErrorFromErrno(int error_number);

}  // namespace quarn
