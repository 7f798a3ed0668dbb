// The registry through the native interface: the machine's registry of
// win/registry.h under the names \REGISTRY\MACHINE (HKEY_LOCAL_MACHINE) and
// \REGISTRY\USER (HKEY_CURRENT_USER). Keys are case-insensitive whatever the
// object attributes say.
//
// In the boot-time program (started from BootExecute) the SOFTWARE branch
// of \REGISTRY\MACHINE is loaded by NtInitializeRegistry: until that call,
// names below it answer STATUS_OBJECT_NAME_NOT_FOUND, as the hive is not
// there yet. Everywhere else it is loaded from the start.
#pragma once

#include "nt/objects.h"
#include "win/types.h"

typedef enum _KEY_INFORMATION_CLASS { KeyBasicInformation = 0 } KEY_INFORMATION_CLASS;
typedef enum _KEY_VALUE_INFORMATION_CLASS {
  KeyValueBasicInformation = 0,
  KeyValueFullInformation = 1,
  KeyValuePartialInformation = 2,
} KEY_VALUE_INFORMATION_CLASS;

typedef struct _KEY_BASIC_INFORMATION {
  LARGE_INTEGER LastWriteTime;
  ULONG TitleIndex;
  ULONG NameLength;  // bytes
  WCHAR Name[1];
} KEY_BASIC_INFORMATION, *PKEY_BASIC_INFORMATION;

typedef struct _KEY_VALUE_PARTIAL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataLength;
  UCHAR Data[1];
} KEY_VALUE_PARTIAL_INFORMATION, *PKEY_VALUE_PARTIAL_INFORMATION;

// Opens an existing key by its full name (or below RootDirectory, a key
// handle); STATUS_OBJECT_NAME_NOT_FOUND when it is missing,
// STATUS_OBJECT_PATH_SYNTAX_BAD for a name outside \REGISTRY.
NTSTATUS NtOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess,
                   POBJECT_ATTRIBUTES ObjectAttributes);
// A value as KEY_VALUE_PARTIAL_INFORMATION (the only class answered; others
// are STATUS_INVALID_PARAMETER). *ResultLength is the size the whole answer
// needs. STATUS_BUFFER_TOO_SMALL when not even the head fits,
// STATUS_BUFFER_OVERFLOW (head written, data not) when the data does not;
// STATUS_OBJECT_NAME_NOT_FOUND for a missing value.
NTSTATUS NtQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                         KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                         PVOID KeyValueInformation, ULONG Length, PULONG ResultLength);
NTSTATUS NtSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG TitleIndex, ULONG Type,
                       PVOID Data, ULONG DataSize);
NTSTATUS NtDeleteValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName);
// The Index-th subkey (case-insensitive order) as KEY_BASIC_INFORMATION;
// STATUS_NO_MORE_ENTRIES past the last. Sizes as NtQueryValueKey.
NTSTATUS NtEnumerateKey(HANDLE KeyHandle, ULONG Index, KEY_INFORMATION_CLASS KeyInformationClass,
                        PVOID KeyInformation, ULONG Length, PULONG ResultLength);
NTSTATUS NtFlushKey(HANDLE KeyHandle);

// Loads the rest of the registry once (see above). The second call, and a
// call in a program started after BootExecute, answer STATUS_ACCESS_DENIED.
NTSTATUS NtInitializeRegistry(USHORT BootCondition);
