// The privileges of the boot-time program, through the process's token.

#include "boot_program.h"

namespace boottime {

// Enables one privilege in this process's token, its number taken as the low part of the LUID;
// only the adjustment's status decides the answer, so a partial success still gives 1.
INT32 EnablePrivilege(ULONG privilege) {
  HANDLE token = nullptr;
  if (!NT_SUCCESS(NtOpenProcessToken(NtCurrentProcess(), MAXIMUM_ALLOWED, &token))) return 0;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid.LowPart = privilege;
  privileges.Privileges[0].Luid.HighPart = 0;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  const NTSTATUS status = NtAdjustPrivilegesToken(token, FALSE, &privileges, 0, nullptr, nullptr);
  // The token is closed on both outcomes.
  NtClose(token);
  return NT_SUCCESS(status) ? 1 : 0;
}

}  // namespace boottime
