// The engine's operations over the native calls. Paths come in the Win32
// form the engine writes ("C:\...", patterns ending in "\*" for listings)
// and become native names in native_calls.cpp; the Win32 open flags become
// the native options that stand for them (backup semantics: open for backup
// intent; no buffering: a non-directory file without intermediate buffering).

#include "native_engine_io.h"

#include <cstring>
#include <string>
#include <vector>

#include "boot_program.h"
#include "native_calls.h"

namespace boottime {

namespace {

// The native options of CreateFileW's flags.
ULONG OptionsOf(DWORD flags) {
  ULONG options = 0;
  if ((flags & FILE_FLAG_BACKUP_SEMANTICS) != 0) options |= FILE_OPEN_FOR_BACKUP_INTENT;
  if ((flags & FILE_FLAG_NO_BUFFERING) != 0) options |= kFileQueryOptions;
  return options;
}

// Reading the volume itself asks for FILE_GENERIC_READ, as a boot-time
// volume open does; files get what the engine asked for.
HANDLE Open(const WCHAR* path, DWORD access, DWORD share, DWORD flags) {
  const ACCESS_MASK asked = access == GENERIC_READ && flags == 0 ? FILE_GENERIC_READ : access;
  HANDLE handle = CreateFileNative(path, asked | SYNCHRONIZE, share, FILE_OPEN, OptionsOf(flags));
  if (handle == INVALID_HANDLE_VALUE) {
    SetLastError(RtlNtStatusToDosError(LastOpenStatus()));
    return nullptr;
  }
  return handle;
}

void Close(HANDLE handle) { NtClose(handle); }

// Nothing is cached between the program and the volume at boot time.
BOOL Flush(HANDLE) { return TRUE; }

BOOL Control(HANDLE handle, DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
             DWORD* returned) {
  ULONG answered = 0;
  const ULONG error = FsControl(handle, code, in, inBytes, out, outBytes, &answered);
  if (returned != nullptr) *returned = answered;
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

BOOL ReadAt(HANDLE handle, ULONGLONG offset, void* buffer, DWORD length) {
  ULONG read = 0;
  return ReadFileAt(handle, buffer, length, &read, offset) == 1 && read == length ? TRUE : FALSE;
}

DWORD Attributes(const WCHAR* path) {
  const ULONG attributes = GetFileAttributesNative(path);
  return attributes == 0 ? INVALID_FILE_ATTRIBUTES : attributes;
}

BOOL Remove(const WCHAR* path) { return DeleteFileNative(path) == 1 ? TRUE : FALSE; }

// A listing's pattern "folder\*" names the folder itself at boot time.
HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* entry) {
  std::u16string path(pattern);
  if (path.size() >= 2 && path.compare(path.size() - 2, 2, u"\\*") == 0) path.resize(path.size() - 2);
  if (path.size() == 2 && path[1] == u':') path += u'\\';
  std::memset(entry, 0, sizeof(*entry));
  HANDLE search = FindFirstEntry(path.c_str(), entry);
  return search == INVALID_HANDLE_VALUE ? nullptr : search;
}

BOOL FindNext(HANDLE search, WIN32_FIND_DATAW* entry) {
  std::memset(entry, 0, sizeof(*entry));
  return QueryNextDirectoryEntry(search, entry) == 1 ? TRUE : FALSE;
}

void FindEnd(HANDLE search) { NtClose(search); }

// Every path is worked on the drive of its first letter: "X:\".
BOOL VolumePathOf(const WCHAR* path, WCHAR* mountPoint, DWORD chars) {
  if (path == nullptr || path[0] == 0 || path[1] != u':' || chars < 4) return FALSE;
  mountPoint[0] = path[0];
  mountPoint[1] = u':';
  mountPoint[2] = u'\\';
  mountPoint[3] = 0;
  return TRUE;
}

// The volume of "X:\" is the device "\??\X:".
BOOL VolumeNameOf(const WCHAR* mountPoint, WCHAR* volumeName, DWORD chars) {
  if (mountPoint == nullptr || mountPoint[0] == 0 || mountPoint[1] != u':' || chars < 8) return FALSE;
  const WCHAR name[] = {u'\\', u'?', u'?', u'\\', mountPoint[0], u':', u'\\', 0};
  std::memcpy(volumeName, name, sizeof(name));
  return TRUE;
}

// The sizes the volume reports in allocation units.
BOOL VolumeSpace(const WCHAR* path, ULONGLONG* totalBytes, ULONGLONG* freeBytes) {
  WCHAR root[4];
  if (!VolumePathOf(path, root, 4)) return FALSE;
  root[2] = 0;
  HANDLE volume = CreateFileNative(root, FILE_GENERIC_READ | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, 0);
  if (volume == INVALID_HANDLE_VALUE) return FALSE;
  FILE_FS_FULL_SIZE_INFORMATION sizes{};
  IO_STATUS_BLOCK block{};
  const NTSTATUS status =
      NtQueryVolumeInformationFile(volume, &block, &sizes, sizeof(sizes), FileFsFullSizeInformation);
  NtClose(volume);
  if (!NT_SUCCESS(status)) return FALSE;
  const ULONGLONG cluster =
      static_cast<ULONGLONG>(sizes.BytesPerSector) * sizes.SectorsPerAllocationUnit;
  *totalBytes = static_cast<ULONGLONG>(sizes.TotalAllocationUnits.QuadPart) * cluster;
  *freeBytes = static_cast<ULONGLONG>(sizes.ActualAvailableAllocationUnits.QuadPart) * cluster;
  return TRUE;
}

// The list files, the prefetch layout and the report are text streams of
// the layer, which serves both interfaces with one implementation.
FILE* OpenStream(const WCHAR* path, const WCHAR* mode) { return _wfopen(path, mode); }

// The native name of a key below one of the roots.
std::u16string KeyNameOf(HKEY root, const WCHAR* path) {
  std::u16string name;
  if (root == HKEY_LOCAL_MACHINE) name = u"\\REGISTRY\\MACHINE\\";
  else if (root == HKEY_CURRENT_USER) name = u"\\REGISTRY\\USER\\";
  else return name;
  return name + path;
}

// Keys are opened, never created: at boot time the program only reads the
// settings and puts back what it changed.
LSTATUS OpenKey(HKEY root, const WCHAR* path, INT32, HKEY* key) {
  const std::u16string name = KeyNameOf(root, path);
  if (name.empty()) return ERROR_INVALID_HANDLE;
  HANDLE handle = nullptr;
  const NTSTATUS status = OpenNativeKey(name.c_str(), KEY_ALL_ACCESS, &handle);
  if (!NT_SUCCESS(status)) return static_cast<LSTATUS>(RtlNtStatusToDosError(status));
  *key = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

// As RegQueryValueExW: without data only the type and size; ERROR_MORE_DATA
// with the size needed when the data does not fit.
LSTATUS QueryValue(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* bytes) {
  constexpr ULONG kHead = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
  const ULONG room = bytes != nullptr && data != nullptr ? *bytes : 0;
  std::vector<unsigned char> answer(kHead + room + sizeof(ULONG));
  UNICODE_STRING counted;
  RtlInitUnicodeString(&counted, name != nullptr ? name : u"");
  ULONG needed = 0;
  const NTSTATUS status = NtQueryValueKey(reinterpret_cast<HANDLE>(key), &counted, KeyValuePartialInformation,
                                          answer.data(), static_cast<ULONG>(answer.size()), &needed);
  if (status != STATUS_SUCCESS && status != STATUS_BUFFER_OVERFLOW) {
    return static_cast<LSTATUS>(RtlNtStatusToDosError(status));
  }
  KEY_VALUE_PARTIAL_INFORMATION head;
  std::memcpy(&head, answer.data(), kHead);
  if (type != nullptr) *type = head.Type;
  const bool fits = status == STATUS_SUCCESS && head.DataLength <= room;
  if (bytes != nullptr) *bytes = head.DataLength;
  if (data == nullptr) return ERROR_SUCCESS;
  if (!fits) return ERROR_MORE_DATA;
  std::memcpy(data, answer.data() + kHead, head.DataLength);
  return ERROR_SUCCESS;
}

LSTATUS SetValue(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD bytes) {
  UNICODE_STRING counted;
  RtlInitUnicodeString(&counted, name != nullptr ? name : u"");
  const NTSTATUS status = NtSetValueKey(reinterpret_cast<HANDLE>(key), &counted, 0, type,
                                        const_cast<BYTE*>(data), bytes);
  if (NT_SUCCESS(status)) NtFlushKey(reinterpret_cast<HANDLE>(key));
  return static_cast<LSTATUS>(RtlNtStatusToDosError(status));
}

LSTATUS DeleteValue(HKEY key, const WCHAR* name) {
  UNICODE_STRING counted;
  RtlInitUnicodeString(&counted, name != nullptr ? name : u"");
  const NTSTATUS status = NtDeleteValueKey(reinterpret_cast<HANDLE>(key), &counted);
  if (NT_SUCCESS(status)) NtFlushKey(reinterpret_cast<HANDLE>(key));
  return static_cast<LSTATUS>(RtlNtStatusToDosError(status));
}

LSTATUS CloseKey(HKEY key) {
  return static_cast<LSTATUS>(RtlNtStatusToDosError(NtClose(reinterpret_cast<HANDLE>(key))));
}

HANDLE NewHeap() { return RtlCreateHeap(HEAP_GROWABLE, nullptr, 0, 0, nullptr, nullptr); }

void* HeapTake(HANDLE heap, SIZE_T bytes) { return RtlAllocateHeap(heap, 0, bytes); }

void HeapGive(HANDLE heap, void* block) { RtlFreeHeap(heap, 0, block); }

void HeapEnd(HANDLE heap) { RtlDestroyHeap(heap); }

// The native heap calls do not tell how much a heap holds.
SIZE_T HeapInUse(HANDLE) { return 0; }

// The system cannot be asked at boot time: InitBootJob gives the job its
// Windows folder from the settings.
UINT WindowsDirectory(WCHAR*, UINT) { return 0; }

void EnableBackup() { EnablePrivilege(kBackupPrivilege); }

constexpr EngineIo kNativeIo = {
    Open,     Close,        Flush,        Control,     ReadAt,   Attributes, Remove,
    FindFirst, FindNext,    FindEnd,      VolumePathOf, VolumeNameOf, VolumeSpace, OpenStream,
    OpenKey,  QueryValue,   SetValue,     DeleteValue, CloseKey, NewHeap,    HeapTake,
    HeapGive, HeapEnd,      HeapInUse,    WindowsDirectory, EnableBackup,
};

}  // namespace

const EngineIo& NativeEngineIo() { return kNativeIo; }

}  // namespace boottime
