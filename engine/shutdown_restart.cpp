#include "shutdown_restart.h"

#include "boot_request.h"

namespace {

// Enables SeShutdownPrivilege in the process's token. False when the token
// does not open or the privilege is not granted (AdjustTokenPrivileges
// succeeds then, but leaves ERROR_NOT_ALL_ASSIGNED).
bool EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool enabled = false;
  if (LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) {
    enabled = GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return enabled;
}

}  // namespace

INT32 ShutdownOrRestart(INT32 mode, INT32 force) {
  if (!EnableShutdownPrivilege()) return -1;
  const UINT flags = (force == 1 ? EWX_FORCE : 0u) | (mode == 1 ? EWX_SHUTDOWN : EWX_REBOOT);
  const DWORD reason = SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER | SHTDN_REASON_FLAG_PLANNED;
  return ExitWindowsEx(flags, reason) ? 0 : -1;
}
