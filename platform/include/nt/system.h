// The boot screen, the process heap, threads and processes, privileges,
// power and time of the native interface.
//
// NtDisplayString writes to the process's standard output, which is the
// terminal qmachine boot runs on. NtShutdownSystem and
// NtSetThreadExecutionState are recorded in the machine's log/power.log like
// ExitWindowsEx and SetThreadExecutionState, and never touch the host.
#pragma once

#include "nt/objects.h"
#include "win/system.h"
#include "win/types.h"

// Shows a text on the boot screen (UTF-8 on standard output).
NTSTATUS NtDisplayString(PUNICODE_STRING String);

// ---- Heap -----------------------------------------------------------------

// The process heap (GetProcessHeap()), as the process environment block names it.
HANDLE RtlProcessHeap();
PVOID RtlAllocateHeap(HANDLE HeapHandle, ULONG Flags, SIZE_T Size);
BOOLEAN RtlFreeHeap(HANDLE HeapHandle, ULONG Flags, PVOID BaseAddress);
// A private growable heap (HEAP_GROWABLE; the sizes, base, lock and parameters are taken as
// 0: growable, no fixed size); nullptr when none can be made.
HANDLE RtlCreateHeap(ULONG Flags, PVOID HeapBase, SIZE_T ReserveSize, SIZE_T CommitSize, PVOID Lock,
                     PVOID Parameters);
// Frees every block of a heap RtlCreateHeap made, and the heap; nullptr on
// success, the handle back when it is no such heap.
HANDLE RtlDestroyHeap(HANDLE HeapHandle);

// ---- Threads and processes ---------------------------------------------------

typedef NTSTATUS (*PUSER_THREAD_START_ROUTINE)(PVOID ThreadParameter);

// Starts a thread in the current process (only NtCurrentProcess(); others
// are STATUS_INVALID_HANDLE). CreateSuspended is not supported.
NTSTATUS RtlCreateUserThread(HANDLE Process, PVOID ThreadSecurityDescriptor,
                             BOOLEAN CreateSuspended, ULONG ZeroBits, SIZE_T MaximumStackSize,
                             SIZE_T CommittedStackSize, PUSER_THREAD_START_ROUTINE StartAddress,
                             PVOID Parameter, PHANDLE Thread, PCLIENT_ID ClientId);
[[noreturn]] void RtlExitUserThread(NTSTATUS ExitStatus);
// Ends the current process (only NtCurrentProcess()) with ExitStatus.
NTSTATUS NtTerminateProcess(HANDLE ProcessHandle, NTSTATUS ExitStatus);

// ---- Privileges ---------------------------------------------------------------

// The token of the current process (AdjustTokenPrivileges' rules).
NTSTATUS NtOpenProcessToken(HANDLE ProcessHandle, ACCESS_MASK DesiredAccess, PHANDLE TokenHandle);
// STATUS_NOT_ALL_ASSIGNED (a success) when some privilege is not held.
NTSTATUS NtAdjustPrivilegesToken(HANDLE TokenHandle, BOOLEAN DisableAllPrivileges,
                                 PTOKEN_PRIVILEGES NewState, ULONG BufferLength,
                                 PTOKEN_PRIVILEGES PreviousState, PULONG ReturnLength);

// ---- Power --------------------------------------------------------------------

NTSTATUS NtSetThreadExecutionState(EXECUTION_STATE NewFlags, EXECUTION_STATE* PreviousFlags);

typedef enum _SHUTDOWN_ACTION {
  ShutdownNoReboot = 0,
  ShutdownReboot = 1,
  ShutdownPowerOff = 2,
} SHUTDOWN_ACTION;

// Records a halt, restart or power-off; STATUS_PRIVILEGE_NOT_HELD (recorded
// as refused) unless SeShutdownPrivilege is enabled. The call returns.
NTSTATUS NtShutdownSystem(SHUTDOWN_ACTION Action);

// ---- Time ---------------------------------------------------------------------

typedef struct _TIME_FIELDS {
  SHORT Year;
  SHORT Month;  // 1 to 12
  SHORT Day;
  SHORT Hour;
  SHORT Minute;
  SHORT Second;
  SHORT Milliseconds;
  SHORT Weekday;  // 0 Sunday
} TIME_FIELDS, *PTIME_FIELDS;

// The system time (UTC, 100-ns units since 1601) of the machine's clock.
NTSTATUS NtQuerySystemTime(PLARGE_INTEGER SystemTime);
NTSTATUS RtlSystemTimeToLocalTime(PLARGE_INTEGER SystemTime, PLARGE_INTEGER LocalTime);
void RtlTimeToTimeFields(PLARGE_INTEGER Time, PTIME_FIELDS TimeFields);
