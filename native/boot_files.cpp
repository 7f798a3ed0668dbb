// The file opens and the privileges of the boot-time program, on the native
// calls with "\??\" names.

#include <string>

#include "boot_program.h"

namespace boottime {

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens "\??\" + path; the handle, or nullptr when it does not open.
HANDLE OpenNative(const WCHAR* path, ACCESS_MASK access, ULONG options) {
  std::u16string name = u"\\??\\";
  name += path;
  UNICODE_STRING counted;
  RtlInitUnicodeString(&counted, name.c_str());
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &counted, 0, nullptr, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(NtCreateFile(&handle, access, &attributes, &status, nullptr, 0, kShareAll,
                               FILE_OPEN, options, nullptr, 0)))
    return nullptr;
  return handle;
}

}  // namespace

INT32 IsPathAccessible(const WCHAR* path) {
  if (path == nullptr) return 0;
  // A file first; a folder or a drive root opens only the second way.
  HANDLE handle = OpenNative(path, SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                             FILE_NON_DIRECTORY_FILE | FILE_NO_INTERMEDIATE_BUFFERING);
  if (handle == nullptr)
    handle = OpenNative(path, GENERIC_READ | SYNCHRONIZE, FILE_OPEN_FOR_BACKUP_INTENT);
  if (handle == nullptr) return 0;
  NtClose(handle);
  return 1;
}

INT32 EnablePrivilege(ULONG privilege) {
  HANDLE token = nullptr;
  if (!NT_SUCCESS(NtOpenProcessToken(NtCurrentProcess(), MAXIMUM_ALLOWED, &token))) return 0;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid.LowPart = privilege;
  privileges.Privileges[0].Luid.HighPart = 0;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  const NTSTATUS status = NtAdjustPrivilegesToken(token, FALSE, &privileges, 0, nullptr, nullptr);
  NtClose(token);
  return NT_SUCCESS(status) ? 1 : 0;
}

}  // namespace boottime
