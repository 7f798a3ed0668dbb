// Putting BootExecute back after a one-shot request.
//
// The request writers save the list they found in BootExecuteBak before they
// write the request, reading at most kBootListReadBytes of it; the same limit
// holds here, so that every backup a writer saved can be put back. Without a
// usable backup the restore keeps every entry it did not put there itself:
// only the one-shot entries of this program leave the list.

#include <vector>

#include "boot_execute_list.h"
#include "boot_program.h"
#include "boot_request.h"
#include "registry_names.h"

namespace boottime {

namespace {

constexpr int kOpenAttempts = 10;
constexpr ULONG kValueHead = 12;

// A REG_MULTI_SZ value of at most kBootListReadBytes; false for a missing
// value, another type, a longer list or a failed read.
bool ReadList(HANDLE key, const WCHAR* valueName, std::vector<BYTE>* list) {
  std::vector<BYTE> block(kValueHead + kBootListReadBytes);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, valueName);
  ULONG needed = 0;
  if (NtQueryValueKey(key, &name, KeyValuePartialInformation, block.data(),
                      static_cast<ULONG>(block.size()), &needed) != STATUS_SUCCESS)
    return false;
  const auto* head = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(block.data());
  if (head->Type != REG_MULTI_SZ) return false;
  list->assign(block.begin() + kValueHead, block.begin() + kValueHead + head->DataLength);
  return true;
}

NTSTATUS WriteList(HANDLE key, const WCHAR* valueName, std::vector<BYTE>& list) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, valueName);
  return NtSetValueKey(key, &name, 0, REG_MULTI_SZ, list.data(), static_cast<ULONG>(list.size()));
}

// The backup goes back and is deleted; true when BootExecute was written.
bool PutBackupBack(HANDLE key, std::vector<BYTE>& backup) {
  if (!NT_SUCCESS(WriteList(key, kValueBootExecute, backup))) return false;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kValueBootExecuteBackup);
  NtDeleteValueKey(key, &name);
  return true;
}

// Without a usable backup: BootExecute without this program's one-shot
// entries. True when nothing had to change or the shorter list was written.
bool DropOwnEntries(HANDLE key) {
  std::vector<BYTE> list;
  if (!ReadList(key, kValueBootExecute, &list)) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, kValueBootExecute);
    ULONG needed = 0;
    // No list at all holds no request; any other failure leaves it unknown.
    return NtQueryValueKey(key, &name, KeyValuePartialInformation, nullptr, 0, &needed) ==
           STATUS_OBJECT_NAME_NOT_FOUND;
  }
  std::vector<std::u16string> kept;
  bool dropped = false;
  for (const std::u16string& entry : SplitMultiString(list)) {
    if (IsOneShotBootEntry(entry)) dropped = true;
    else kept.push_back(entry);
  }
  if (!dropped) return true;
  std::vector<BYTE> shorter = JoinMultiString(kept);
  return NT_SUCCESS(WriteList(key, kValueBootExecute, shorter));
}

}  // namespace

void RestoreBootExecute(DefragJob* job, INT32 mode) {
  HANDLE key = nullptr;
  bool opened = false;
  for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
    opened = NT_SUCCESS(OpenNativeKey(kNativeSessionManagerKey, KEY_ALL_ACCESS, &key));
  if (!opened) {
    job->bootMode = 0;
    return;
  }
  if (mode == 1) {
    std::vector<BYTE> backup;
    const bool restored = ReadList(key, kValueBootExecuteBackup, &backup)
                              ? PutBackupBack(key, backup)
                              : DropOwnEntries(key);
    if (restored) NtFlushKey(key);  // on disk before the machine halts or restarts
    else job->bootMode = 0;
  }
  NtClose(key);
}

}  // namespace boottime
