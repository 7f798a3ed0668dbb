// The native file calls of the boot-time program, one function a call.

#include "native_calls.h"

namespace boottime {

namespace {

thread_local NTSTATUS lastOpenStatus = STATUS_SUCCESS;

// Object attributes for a native name, without flags (names are
// case-sensitive in the "\??\" prefix, as at boot time).
struct NativeName {
  explicit NativeName(const WCHAR* path) : text(NativeNameOf(path)) {
    RtlInitUnicodeString(&counted, text.c_str());
    InitializeObjectAttributes(&attributes, &counted, 0, nullptr, nullptr);
  }
  std::u16string text;
  UNICODE_STRING counted{};
  OBJECT_ATTRIBUTES attributes{};
};

// The final status of a request that may answer STATUS_PENDING: the handle
// is waited for and the status block tells how it ended.
NTSTATUS Settle(NTSTATUS status, HANDLE handle, const IO_STATUS_BLOCK& block) {
  if (status != STATUS_PENDING) return status;
  NtWaitForSingleObject(handle, FALSE, nullptr);
  return block.Status;
}

}  // namespace

std::u16string NativeNameOf(const WCHAR* path) {
  const std::u16string whole = path != nullptr ? std::u16string(path) : std::u16string();
  if (whole.rfind(u"\\??\\", 0) == 0) return whole;
  return u"\\??\\" + whole;
}

HANDLE CreateFileNative(const WCHAR* path, ACCESS_MASK access, ULONG share, ULONG disposition,
                        ULONG options) {
  if (path == nullptr) {
    lastOpenStatus = STATUS_OBJECT_NAME_INVALID;
    return INVALID_HANDLE_VALUE;
  }
  NativeName name(path);
  IO_STATUS_BLOCK block{};
  HANDLE handle = nullptr;
  lastOpenStatus = NtCreateFile(&handle, access, &name.attributes, &block, nullptr, 0, share,
                                disposition, options, nullptr, 0);
  return NT_SUCCESS(lastOpenStatus) ? handle : INVALID_HANDLE_VALUE;
}

NTSTATUS LastOpenStatus() { return lastOpenStatus; }

HANDLE OpenPathForAttributes(const WCHAR* path) {
  HANDLE handle = CreateFileNative(path, SYNCHRONIZE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                                   kFileQueryOptions);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

INT32 DeleteFileNative(const WCHAR* path) {
  if (path == nullptr) return 0;
  NativeName name(path);
  return NT_SUCCESS(NtDeleteFile(&name.attributes)) ? 1 : 0;
}

ULONG GetFileAttributesNative(const WCHAR* path) {
  if (path == nullptr) return 0;
  NativeName name(path);
  FILE_BASIC_INFORMATION basic{};
  if (!NT_SUCCESS(NtQueryAttributesFile(&name.attributes, &basic))) return 0;
  return basic.FileAttributes;
}

INT32 ReadFileAt(HANDLE handle, void* buffer, ULONG length, ULONG* read, ULONGLONG position) {
  *read = 0;
  LARGE_INTEGER offset;
  offset.QuadPart = static_cast<LONGLONG>(position);
  IO_STATUS_BLOCK block{};
  const NTSTATUS status =
      Settle(NtReadFile(handle, nullptr, nullptr, nullptr, &block, buffer, length, &offset, nullptr),
             handle, block);
  if (!NT_SUCCESS(status)) return 0;
  // What the file gave, not what was asked: a short read must be seen as one.
  *read = static_cast<ULONG>(block.Information);
  return 1;
}

ULONG FsControl(HANDLE handle, ULONG code, const void* input, ULONG inputBytes, void* output,
                ULONG outputBytes, ULONG* returned) {
  IO_STATUS_BLOCK block{};
  const NTSTATUS status = Settle(NtFsControlFile(handle, nullptr, nullptr, nullptr, &block, code,
                                                 const_cast<void*>(input), inputBytes, output,
                                                 outputBytes),
                                 handle, block);
  if (returned != nullptr) *returned = static_cast<ULONG>(block.Information);
  return RtlNtStatusToDosError(status);
}

void* HeapAllocate(SIZE_T bytes) { return RtlAllocateHeap(RtlProcessHeap(), 0, bytes); }

void HeapRelease(void* block) {
  if (block != nullptr) RtlFreeHeap(RtlProcessHeap(), 0, block);
}

WCHAR* AllocText(SIZE_T chars) {
  auto* text = static_cast<WCHAR*>(HeapAllocate(chars * sizeof(WCHAR)));
  if (text != nullptr && chars > 0) text[0] = 0;
  return text;
}

}  // namespace boottime
