// The engine's operations over the Win32 calls: the only engine source that
// calls the file, volume, registry, heap and token functions of the system.
#include "win32_io.h"

#include "engine_io.h"

namespace {

// Turns a failed open into nullptr instead of INVALID_HANDLE_VALUE, so callers test one failure
// value for handles; only existing paths open, nothing is created.
HANDLE OpenPath(const WCHAR* path, DWORD access, DWORD share, DWORD flags) {
  HANDLE handle = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void ClosePath(HANDLE handle) { CloseHandle(handle); }

BOOL FlushPath(HANDLE handle) { return FlushFileBuffers(handle); }

BOOL Control(HANDLE handle, DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
             DWORD* returned) {
  // DeviceIoControl takes a non-const input pointer, hence the cast; no OVERLAPPED is passed, so
  // the call waits until the request finishes.
  return DeviceIoControl(handle, code, const_cast<void*>(in), inBytes, out, outBytes, returned, nullptr);
}

// Seeks and then reads, so it moves the handle's file pointer; a read that returns fewer bytes
// than length counts as a failure, which makes the volume and MFT reads above all-or-nothing.
BOOL ReadAt(HANDLE handle, ULONGLONG offset, void* buffer, DWORD length) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) return FALSE;
  DWORD read = 0;
  return ReadFile(handle, buffer, length, &read, nullptr) && read == length ? TRUE : FALSE;
}

DWORD Attributes(const WCHAR* path) { return GetFileAttributesW(path); }

BOOL Remove(const WCHAR* path) { return DeleteFileW(path); }

// Same nullptr convention as OpenPath, so FindEnd is only ever needed for a non-null search.
HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* entry) {
  HANDLE search = FindFirstFileW(pattern, entry);
  return search == INVALID_HANDLE_VALUE ? nullptr : search;
}

BOOL FindNext(HANDLE search, WIN32_FIND_DATAW* entry) { return FindNextFileW(search, entry); }

void FindEnd(HANDLE search) { FindClose(search); }

BOOL VolumePathOf(const WCHAR* path, WCHAR* mountPoint, DWORD chars) {
  return GetVolumePathNameW(path, mountPoint, chars);
}

BOOL VolumeNameOf(const WCHAR* mountPoint, WCHAR* volumeName, DWORD chars) {
  return GetVolumeNameForVolumeMountPointW(mountPoint, volumeName, chars);
}

// The free bytes of the whole volume, not the caller's quota.
BOOL VolumeSpace(const WCHAR* path, ULONGLONG* totalBytes, ULONGLONG* freeBytes) {
  // The caller's free bytes are fetched only because the call requires a place to put them.
  ULARGE_INTEGER callerFree{}, total{}, totalFree{};
  if (!GetDiskFreeSpaceExW(path, &callerFree, &total, &totalFree)) return FALSE;
  *totalBytes = total.QuadPart;
  *freeBytes = totalFree.QuadPart;
  return TRUE;
}

FILE* OpenStream(const WCHAR* path, const WCHAR* mode) { return _wfopen(path, mode); }

// Every key is opened with full access, as the settings and the boot-time
// request need.
LSTATUS OpenKey(HKEY root, const WCHAR* path, INT32 create, HKEY* key) {
  // Only the value 1 creates the key; any other value opens an existing key and fails when it is
  // absent.
  if (create == 1) {
    return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                           nullptr);
  }
  return RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, key);
}

LSTATUS QueryValue(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* bytes) {
  return RegQueryValueExW(key, name, nullptr, type, data, bytes);
}

LSTATUS SetValue(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD bytes) {
  return RegSetValueExW(key, name, 0, type, data, bytes);
}

LSTATUS DeleteValue(HKEY key, const WCHAR* name) { return RegDeleteValueW(key, name); }

LSTATUS CloseKey(HKEY key) { return RegCloseKey(key); }

// Growable, default options: no flags, no initial and no maximum size.
HANDLE NewHeap() { return HeapCreate(0, 0, 0); }

void* HeapTake(HANDLE heap, SIZE_T bytes) { return HeapAlloc(heap, 0, bytes); }

void HeapGive(HANDLE heap, void* block) { HeapFree(heap, 0, block); }

void HeapEnd(HANDLE heap) { HeapDestroy(heap); }

// Reports 0 both for an empty heap and when HeapSummary fails; cbAllocated counts the bytes handed
// out by the heap, not the bytes it has reserved.
SIZE_T HeapInUse(HANDLE heap) {
  HEAP_SUMMARY summary{};
  summary.cb = sizeof(summary);
  return HeapSummary(heap, 0, &summary) ? summary.cbAllocated : 0;
}

UINT WindowsDirectory(WCHAR* buffer, UINT chars) { return GetWindowsDirectoryW(buffer, chars); }

// Answers nothing: when the token cannot be opened or the privilege is not found, the process
// simply goes on without it, and the result of AdjustTokenPrivileges is not checked either.
void EnableBackupPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, SE_BACKUP_NAME, &privileges.Privileges[0].Luid)) {
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  }
  CloseHandle(token);
}

// The entries are placed by position, so their order must follow the field order of EngineIo
// exactly; a swap of two entries with the same signature would still compile.
constexpr EngineIo kWin32Io = {
    OpenPath,     ClosePath,    FlushPath,  Control,    ReadAt,      Attributes, Remove,
    FindFirst,    FindNext,     FindEnd,    VolumePathOf, VolumeNameOf, VolumeSpace, OpenStream,
    OpenKey,      QueryValue,   SetValue,   DeleteValue, CloseKey,   NewHeap,    HeapTake,
    HeapGive,     HeapEnd,      HeapInUse,    WindowsDirectory, EnableBackupPrivilege,
};

}  // namespace

// The table is a constant with static storage, so the reference stays valid for the whole run.
const EngineIo& Win32EngineIo() { return kWin32Io; }
