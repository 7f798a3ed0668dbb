// The registry of the boot-time program, through the native calls: values
// read into the program's text buffers, a schedule's run date written back.

#include <cstring>

#include "boot_program.h"

namespace boottime {

namespace {

// KEY_VALUE_PARTIAL_INFORMATION's head and at most this much data.
constexpr ULONG kValueHead = 12;
// Any value whose data does not fit in the head plus this many bytes makes the query end without
// STATUS_SUCCESS, so the reader answers -1 for it.
constexpr ULONG kValueDataBytes = 32771;

}  // namespace

// Opens a key by its full native path, with names matched case-insensitively; *key is cleared
// before the open.
NTSTATUS OpenNativeKey(const WCHAR* keyPath, ACCESS_MASK access, HANDLE* key) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, keyPath);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  *key = nullptr;
  return NtOpenKey(key, access, &attributes);
}

// Answers the data length in bytes for REG_SZ or REG_MULTI_SZ, and -1 for a failed open,
// allocation or query or any other type. The buffer is emptied first, so a failed read leaves
// empty text.
INT32 ReadNativeRegistryValue(WCHAR* buffer, const WCHAR* keyPath, const WCHAR* valueName) {
  buffer[0] = 0;
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenNativeKey(keyPath, KEY_QUERY_VALUE, &key))) return -1;
  auto* block = static_cast<unsigned char*>(
      HeapAllocate(kValueHead + kValueDataBytes));
  if (block == nullptr) {
    NtClose(key);
    return -1;
  }
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, valueName);
  ULONG needed = 0;
  const NTSTATUS status = NtQueryValueKey(key, &name, KeyValuePartialInformation, block,
                                          kValueHead + kValueDataBytes, &needed);
  NtClose(key);
  INT32 answer = -1;
  if (status == STATUS_SUCCESS) {
    KEY_VALUE_PARTIAL_INFORMATION head;
    std::memcpy(&head, block, kValueHead);
    // A stored string's length counts its terminator: "C:" stored as 6 bytes gives 3 units, and
    // the scan stops at the zero at index 2.
    const ULONG units = head.DataLength / sizeof(WCHAR);
    const WCHAR* data = reinterpret_cast<const WCHAR*>(block + kValueHead);
    if (head.Type == REG_SZ) {
      ULONG length = 0;
      while (length < units && data[length] != 0) ++length;
      std::memcpy(buffer, data, length * sizeof(WCHAR));
      buffer[length] = 0;
      answer = static_cast<INT32>(head.DataLength);
    } else if (head.Type == REG_MULTI_SZ) {
      // The list is copied whole with its inner zeros, and no terminator is added beyond what the
      // data holds.
      std::memcpy(buffer, data, units * sizeof(WCHAR));
      answer = static_cast<INT32>(head.DataLength);
    }
  }
  HeapRelease(block);
  return answer;
}

// The count alone sets what is stored, so a terminator is kept only when it is counted; answers 0
// or -1.
INT32 WriteNativeRegistryValue(const WCHAR* text, INT32 characters, const WCHAR* keyPath,
                               const WCHAR* valueName) {
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenNativeKey(keyPath, KEY_ALL_ACCESS, &key))) return -1;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, valueName);
  const NTSTATUS status =
      NtSetValueKey(key, &name, 0, REG_SZ, const_cast<WCHAR*>(text),
                    static_cast<ULONG>(characters) * static_cast<ULONG>(sizeof(WCHAR)));
  if (NT_SUCCESS(status)) NtFlushKey(key);
  NtClose(key);
  return NT_SUCCESS(status) ? 0 : -1;
}

// A missing or unreadable value leaves the buffer as empty text.
void ReadWindowsDirectory(WCHAR* buffer) {
  buffer[0] = 0;
  ReadNativeRegistryValue(buffer, kNativeSettingsKey, u"WindowsDirectory");
}

}  // namespace boottime
