// Object names and attributes, I/O status blocks, handles and waits of the
// native interface.
//
// Names the layer knows:
//   \??\C:  \DosDevices\C:         the volume of drive C
//   \??\C:\dir\file[:stream[:$T]]  a file, folder or stream on drive C
//   \Device\KeyboardClassN         keyboard N (0 to 9), where the machine has one
//   \REGISTRY\MACHINE\...          HKEY_LOCAL_MACHINE (nt/keys.h)
//   \REGISTRY\USER\...             HKEY_CURRENT_USER's machine-wide stand-in
//   \KbEvent0 and the like         event names: kept, but events are
//                                  process-local (nothing opens them by name)
// The object manager's prefixes (\??\, \Device\, \REGISTRY\) are compared
// case-insensitively only with OBJ_CASE_INSENSITIVE; file and key names are
// case-insensitive in every case, as NTFS and the registry keep them.
#pragma once

#include "win/types.h"

typedef struct _UNICODE_STRING {
  USHORT Length;         // bytes, without a terminator
  USHORT MaximumLength;  // bytes of Buffer
  PWSTR Buffer;
} UNICODE_STRING, *PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

#define OBJ_INHERIT 0x00000002L
#define OBJ_CASE_INSENSITIVE 0x00000040L

typedef struct _OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  PUNICODE_STRING ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
} OBJECT_ATTRIBUTES, *POBJECT_ATTRIBUTES;

#define InitializeObjectAttributes(p, n, a, r, s) \
  do {                                            \
    (p)->Length = sizeof(OBJECT_ATTRIBUTES);      \
    (p)->RootDirectory = (r);                     \
    (p)->Attributes = (a);                        \
    (p)->ObjectName = (n);                        \
    (p)->SecurityDescriptor = (s);                \
    (p)->SecurityQualityOfService = nullptr;      \
  } while (0)

typedef struct _IO_STATUS_BLOCK {
  union {
    NTSTATUS Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;

typedef void (*PIO_APC_ROUTINE)(PVOID ApcContext, PIO_STATUS_BLOCK IoStatusBlock, ULONG Reserved);

typedef struct _CLIENT_ID {
  HANDLE UniqueProcess;
  HANDLE UniqueThread;
} CLIENT_ID, *PCLIENT_ID;

// The current process and thread.
#define NtCurrentProcess() (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define NtCurrentThread() (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)))

// Fills a counted string that points at a terminated text (no copy).
void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
// A counted copy of a text on the process heap; FALSE when it cannot be made.
BOOLEAN RtlCreateUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
// Frees a copy made by RtlCreateUnicodeString and empties the string.
void RtlFreeUnicodeString(PUNICODE_STRING UnicodeString);

// Closes a handle of any kind; STATUS_INVALID_HANDLE for one that is not open.
NTSTATUS NtClose(HANDLE Handle);

// ---- Events and waits -------------------------------------------------------

typedef enum _EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 } EVENT_TYPE;
typedef enum _WAIT_TYPE { WaitAll = 0, WaitAny = 1 } WAIT_TYPE;

// An event, manual reset (NotificationEvent) or auto reset
// (SynchronizationEvent); ObjectAttributes may name it.
NTSTATUS NtCreateEvent(PHANDLE EventHandle, ACCESS_MASK DesiredAccess,
                       POBJECT_ATTRIBUTES ObjectAttributes, EVENT_TYPE EventType,
                       BOOLEAN InitialState);
NTSTATUS NtSetEvent(HANDLE EventHandle, PLONG PreviousState);

// Waits for one object, or for any or all of Count objects. Timeout: null
// for none, else 100-ns units, negative for a relative time. Answers
// STATUS_WAIT_0 (+ index), STATUS_ABANDONED_WAIT_0 (+ index), STATUS_TIMEOUT,
// or STATUS_INVALID_HANDLE / STATUS_OBJECT_TYPE_MISMATCH for a handle that
// cannot be waited for. Alerts are not delivered: Alertable changes nothing.
NTSTATUS NtWaitForSingleObject(HANDLE Handle, BOOLEAN Alertable, PLARGE_INTEGER Timeout);
NTSTATUS NtWaitForMultipleObjects(ULONG Count, HANDLE* Handles, WAIT_TYPE WaitType,
                                  BOOLEAN Alertable, PLARGE_INTEGER Timeout);
