// The calling process's token: which privileges it holds and has enabled.
#pragma once

#include "win/types.h"

namespace quarn {

// The LUIDs (low part; the high part is 0) of the privileges this layer knows.
inline constexpr DWORD kBackupPrivilege = 17;
inline constexpr DWORD kRestorePrivilege = 18;
inline constexpr DWORD kShutdownPrivilege = 19;
inline constexpr DWORD kManageVolumePrivilege = 28;

// True when the privilege is enabled in the process's token now.
bool IsPrivilegeEnabled(DWORD luid);

}  // namespace quarn
