// The native registry calls, answered by the Win32 registry functions of
// this layer (registry_keys.cpp, registry_values.cpp) on the same store.

#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "quarn/boot_phase.h"
#include "nt/keys.h"
#include "nt/status.h"
#include "nt/nt_names.h"
#include "nt/nt_status_map.h"
#include "win/errors.h"
#include "win/registry.h"

namespace {

// Whether this process has loaded the rest of the registry (boot-time only).
std::atomic<bool> g_registry_initialised{false};

// Native key handles are the HKEY values RegOpenKeyExW returned in NtOpenKey, cast back unchanged,
// so every other call here can pass them straight to the Win32 registry functions.
HKEY AsKey(HANDLE handle) { return reinterpret_cast<HKEY>(handle); }

// ERROR_SUCCESS becomes STATUS_SUCCESS directly. Every other code goes through StatusFromWin32,
// which answers STATUS_UNSUCCESSFUL for a code that has no counterpart.
NTSTATUS StatusOf(LSTATUS error) {
  return error == ERROR_SUCCESS ? STATUS_SUCCESS : quarn::StatusFromWin32(static_cast<DWORD>(error));
}

// kPartialHead is the byte count of the KEY_VALUE_PARTIAL_INFORMATION fields before Data. The
// value's bytes are copied at that offset, and ResultLength counts this head plus the data.
// kBasicHead plays the same part for KEY_BASIC_INFORMATION and the key name.
constexpr size_t kPartialHead = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
constexpr size_t kBasicHead = offsetof(KEY_BASIC_INFORMATION, Name);

}  // namespace

NTSTATUS NtOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess,
                   POBJECT_ATTRIBUTES ObjectAttributes) {
  // A null KeyHandle fails before anything else is looked at. Otherwise the handle is cleared
  // first, so every failing path leaves the caller holding null.
  if (KeyHandle == nullptr) return STATUS_ACCESS_VIOLATION;
  *KeyHandle = nullptr;
  quarn::NtName name;
  NTSTATUS status = quarn::ParseNtName(ObjectAttributes, &name);
  // A name of unknown form, and a file or keyboard name, both answer
  // STATUS_OBJECT_PATH_SYNTAX_BAD. The remaining parse failures (missing attributes, a \REGISTRY
  // root other than MACHINE or USER) pass through unchanged on the next line.
  if (status == STATUS_OBJECT_NAME_INVALID ||
      (status == STATUS_SUCCESS && name.kind != quarn::NtNameKind::registry))
    return STATUS_OBJECT_PATH_SYNTAX_BAD;
  if (status != STATUS_SUCCESS) return status;
  // The SOFTWARE hive is loaded by the boot-time program's NtInitializeRegistry.
  if (quarn::IsSoftwareBranch(name) && !g_registry_initialised && quarn::IsBootExecuteProcess())
    return STATUS_OBJECT_NAME_NOT_FOUND;
  HKEY key = nullptr;
  // An empty key_path opens the root itself. DesiredAccess is handed to the Win32 call as it
  // stands.
  LSTATUS error = RegOpenKeyExW(name.registry_root, name.key_path.c_str(), 0, DesiredAccess, &key);
  if (error != ERROR_SUCCESS) return StatusOf(error);
  *KeyHandle = reinterpret_cast<HANDLE>(key);
  return STATUS_SUCCESS;
}

// Only KeyValuePartialInformation is served. The value is read into a scratch buffer sized to the
// room after the head, and the head (type and full data length) is written whenever it fits, so a
// caller can size a second call from ResultLength or DataLength.
NTSTATUS NtQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                         KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                         PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) {
  if (ResultLength == nullptr) return STATUS_ACCESS_VIOLATION;
  if (KeyValueInformationClass != KeyValuePartialInformation) return STATUS_INVALID_PARAMETER;
  const std::u16string name = quarn::TextOf(ValueName);
  // Room is what remains after the head. For example, a Length of kPartialHead + 8 leaves 8 data
  // bytes. A Length at or below the head leaves 0, and RegQueryValueExW then receives null data,
  // which makes it only report the size.
  const DWORD room = Length > kPartialHead ? static_cast<DWORD>(Length - kPartialHead) : 0;
  std::vector<BYTE> data(room);
  DWORD type = 0, size = room;
  LSTATUS error = RegQueryValueExW(AsKey(KeyHandle), name.c_str(), nullptr, &type,
                                   room != 0 ? data.data() : nullptr, &size);
  // ERROR_MORE_DATA is not a failure here: size then holds the value's full length, which the
  // caller is told through ResultLength and DataLength.
  if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return StatusOf(error);
  *ResultLength = static_cast<ULONG>(kPartialHead + size);
  if (Length < kPartialHead || KeyValueInformation == nullptr) return STATUS_BUFFER_TOO_SMALL;
  KEY_VALUE_PARTIAL_INFORMATION head{};
  head.Type = type;
  head.DataLength = size;
  // The head is copied before the overflow check, so a STATUS_BUFFER_OVERFLOW answer still carries
  // the type and the full DataLength.
  std::memcpy(KeyValueInformation, &head, kPartialHead);
  // With room 0 the query ran with null data and succeeded, reporting only the size. A non-empty
  // value then does not fit, and none of its bytes are copied.
  if (error == ERROR_MORE_DATA || (room == 0 && size != 0)) return STATUS_BUFFER_OVERFLOW;
  std::memcpy(static_cast<BYTE*>(KeyValueInformation) + kPartialHead, data.data(), size);
  return STATUS_SUCCESS;
}

// The unnamed ULONG (the title index) is ignored. Type and data go to RegSetValueExW unchanged.
NTSTATUS NtSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG, ULONG Type, PVOID Data,
                       ULONG DataSize) {
  const std::u16string name = quarn::TextOf(ValueName);
  return StatusOf(RegSetValueExW(AsKey(KeyHandle), name.c_str(), 0, Type,
                                 static_cast<const BYTE*>(Data), DataSize));
}

NTSTATUS NtDeleteValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName) {
  const std::u16string name = quarn::TextOf(ValueName);
  return StatusOf(RegDeleteValueW(AsKey(KeyHandle), name.c_str()));
}

// Only KeyBasicInformation is served: the Index-th subkey's name and last-write time. Running past
// the last subkey comes back as the Win32 error, mapped through StatusOf.
NTSTATUS NtEnumerateKey(HANDLE KeyHandle, ULONG Index, KEY_INFORMATION_CLASS KeyInformationClass,
                        PVOID KeyInformation, ULONG Length, PULONG ResultLength) {
  if (ResultLength == nullptr) return STATUS_ACCESS_VIOLATION;
  if (KeyInformationClass != KeyBasicInformation) return STATUS_INVALID_PARAMETER;
  // A buffer of 32768 WCHARs is passed. On success, characters holds the name's length without its
  // terminator, and only those bytes are copied, so the answer's name is not null-terminated.
  std::vector<WCHAR> name(32768);
  DWORD characters = static_cast<DWORD>(name.size());
  FILETIME written{};
  LSTATUS error = RegEnumKeyExW(AsKey(KeyHandle), Index, name.data(), &characters, nullptr,
                                nullptr, nullptr, &written);
  if (error != ERROR_SUCCESS) return StatusOf(error);
  // For example, the subkey "Run" has 3 characters, giving name_bytes 6 and ResultLength
  // kBasicHead + 6.
  const size_t name_bytes = characters * sizeof(WCHAR);
  *ResultLength = static_cast<ULONG>(kBasicHead + name_bytes);
  if (Length < kBasicHead || KeyInformation == nullptr) return STATUS_BUFFER_TOO_SMALL;
  KEY_BASIC_INFORMATION head{};
  // The FILETIME halves are joined into the 64-bit LastWriteTime: high word shifted by 32, OR-ed
  // with the low word.
  head.LastWriteTime.QuadPart = static_cast<LONGLONG>(
      (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  head.NameLength = static_cast<ULONG>(name_bytes);
  std::memcpy(KeyInformation, &head, kBasicHead);
  // The head, including NameLength, is already written when the name does not fit, so
  // STATUS_BUFFER_OVERFLOW still tells the caller the name's size.
  if (Length < kBasicHead + name_bytes) return STATUS_BUFFER_OVERFLOW;
  std::memcpy(static_cast<BYTE*>(KeyInformation) + kBasicHead, name.data(), name_bytes);
  return STATUS_SUCCESS;
}

NTSTATUS NtFlushKey(HANDLE KeyHandle) { return StatusOf(RegFlushKey(AsKey(KeyHandle))); }

// Only the boot-time program may call this, and only once. The atomic exchange lets exactly one of
// any concurrent callers succeed, and the flag it sets is what lets NtOpenKey reach the SOFTWARE
// branch in that process.
NTSTATUS NtInitializeRegistry(USHORT) {
  if (!quarn::IsBootExecuteProcess()) return STATUS_ACCESS_DENIED;  // loaded long ago
  return g_registry_initialised.exchange(true) ? STATUS_ACCESS_DENIED : STATUS_SUCCESS;
}
