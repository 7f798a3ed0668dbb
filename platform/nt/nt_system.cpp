// The boot screen, counted strings, the process heap, threads, the process's
// end, the token, power and time of the native interface, each answered by
// the Win32 call that does the same (and records the same).

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "quarn/machine_log.h"
#include "nt/status.h"
#include "nt/system.h"
#include "nt/nt_status_map.h"
#include "processes/process_token.h"
#include "quarn/process_ids.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/handles.h"
#include "win/heap.h"
#include "win/process.h"
#include "win/sync.h"

namespace {

// The pseudo-handle for the current process. RtlCreateUserThread and NtTerminateProcess accept no
// other process handle.
const HANDLE kCurrentProcessHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// ThreadStart is allocated by RtlCreateUserThread and owned by the new thread once CreateThread
// succeeds.
struct ThreadStart {
  PUSER_THREAD_START_ROUTINE routine;
  PVOID parameter;
};

// The block is copied and freed before the routine runs, so it is released even when the routine
// ends the thread through RtlExitUserThread and never returns here. The NTSTATUS result becomes
// the thread's exit code bit for bit.
DWORD WINAPI RunUserThread(LPVOID start) {
  ThreadStart copy = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  return static_cast<DWORD>(copy.routine(copy.parameter));
}

// LastStatus maps the error left by the Win32 call just made. Call it before anything else can
// overwrite GetLastError.
NTSTATUS LastStatus() { return quarn::StatusFromWin32(GetLastError()); }

}  // namespace

// The counted string goes to standard output as UTF-8. Length is in bytes, so an odd trailing byte
// is dropped. The loop continues after partial writes; a negative write result answers
// STATUS_UNSUCCESSFUL, possibly after part of the text was already written.
NTSTATUS NtDisplayString(PUNICODE_STRING String) {
  // A null Buffer is accepted only for an empty string.
  if (String == nullptr || (String->Buffer == nullptr && String->Length != 0))
    return STATUS_ACCESS_VIOLATION;
  const std::string text = quarn::Utf16ToUtf8(
      std::u16string_view(String->Buffer, String->Length / sizeof(WCHAR)));
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t done = write(STDOUT_FILENO, text.data() + written, text.size() - written);
    if (done < 0) return STATUS_UNSUCCESSFUL;
    written += static_cast<size_t>(done);
  }
  return STATUS_SUCCESS;
}

// The string points at the caller's text without copying it. Length is capped at 0xFFFC so that
// MaximumLength, one terminator more, still fits a USHORT. For example, L"abc" gives Length 6 and
// MaximumLength 8. A null source gives 0, 0 and a null Buffer.
void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
  size_t length = 0;
  if (SourceString != nullptr)
    while (SourceString[length] != 0) ++length;
  const size_t bytes = length * sizeof(WCHAR) > 0xFFFC ? 0xFFFC : length * sizeof(WCHAR);
  DestinationString->Length = static_cast<USHORT>(bytes);
  DestinationString->MaximumLength =
      static_cast<USHORT>(SourceString != nullptr ? bytes + sizeof(WCHAR) : 0);
  DestinationString->Buffer = const_cast<PWSTR>(SourceString);
}

// The text is copied with its terminator onto the process heap. Including the terminator, it must
// fit 0xFFFE bytes: 32766 characters fit, 32767 answer FALSE. Release the copy with
// RtlFreeUnicodeString.
BOOLEAN RtlCreateUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
  size_t length = 0;
  while (SourceString[length] != 0) ++length;
  const size_t bytes = (length + 1) * sizeof(WCHAR);
  if (bytes > 0xFFFE) return FALSE;
  auto* copy = static_cast<PWSTR>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (copy == nullptr) return FALSE;
  std::memcpy(copy, SourceString, bytes);
  DestinationString->Buffer = copy;
  DestinationString->Length = static_cast<USHORT>(bytes - sizeof(WCHAR));
  DestinationString->MaximumLength = static_cast<USHORT>(bytes);
  return TRUE;
}

// The buffer is returned to the process heap, so it must have come from there, as
// RtlCreateUnicodeString's does. The fields are zeroed afterwards, so a second call only resets
// them.
void RtlFreeUnicodeString(PUNICODE_STRING UnicodeString) {
  if (UnicodeString->Buffer != nullptr) HeapFree(GetProcessHeap(), 0, UnicodeString->Buffer);
  UnicodeString->Buffer = nullptr;
  UnicodeString->Length = 0;
  UnicodeString->MaximumLength = 0;
}

HANDLE RtlProcessHeap() { return GetProcessHeap(); }

PVOID RtlAllocateHeap(HANDLE HeapHandle, ULONG Flags, SIZE_T Size) {
  return HeapAlloc(HeapHandle, Flags, Size);
}

BOOLEAN RtlFreeHeap(HANDLE HeapHandle, ULONG Flags, PVOID BaseAddress) {
  return HeapFree(HeapHandle, Flags, BaseAddress) ? TRUE : FALSE;
}

// The Win32 heaps are these heaps: one implementation serves both names.
HANDLE RtlCreateHeap(ULONG, PVOID, SIZE_T, SIZE_T, PVOID, PVOID) { return HeapCreate(0, 0, 0); }

// The native convention is inverted from HeapDestroy's: null on success, the heap handle itself on
// failure.
HANDLE RtlDestroyHeap(HANDLE HeapHandle) { return HeapDestroy(HeapHandle) ? nullptr : HeapHandle; }

// Only threads of the current process, started at once, are supported. MaximumStackSize becomes
// CreateThread's stack size; the security descriptor, zero bits, committed stack size and flags
// are ignored.
NTSTATUS RtlCreateUserThread(HANDLE Process, PVOID, BOOLEAN CreateSuspended, ULONG,
                             SIZE_T MaximumStackSize, SIZE_T,
                             PUSER_THREAD_START_ROUTINE StartAddress, PVOID Parameter,
                             PHANDLE Thread, PCLIENT_ID ClientId) {
  if (Process != kCurrentProcessHandle) return STATUS_INVALID_HANDLE;
  if (CreateSuspended) return STATUS_NOT_SUPPORTED;
  if (StartAddress == nullptr) return STATUS_INVALID_PARAMETER;
  // With nothrow, an allocation failure becomes STATUS_NO_MEMORY instead of an exception crossing
  // the native interface.
  auto* start = new (std::nothrow) ThreadStart{StartAddress, Parameter};
  if (start == nullptr) return STATUS_NO_MEMORY;
  DWORD id = 0;
  HANDLE handle = CreateThread(nullptr, MaximumStackSize, RunUserThread, start, 0, &id);
  if (handle == nullptr) {
    // The thread never started, so the start block is still owned here and freed here.
    delete start;
    return LastStatus();
  }
  if (Thread != nullptr) *Thread = handle;
  else CloseHandle(handle);
  if (ClientId != nullptr) {
    // The process id is the Windows id mapped from the host pid. The thread id is the one
    // CreateThread reported.
    ClientId->UniqueProcess = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(quarn::WindowsProcessId(getpid())));
    ClientId->UniqueThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(id));
  }
  return STATUS_SUCCESS;
}

void RtlExitUserThread(NTSTATUS ExitStatus) { ExitThread(static_cast<DWORD>(ExitStatus)); }

NTSTATUS NtTerminateProcess(HANDLE ProcessHandle, NTSTATUS ExitStatus) {
  // Only the current process can be ended. ExitProcess does not return, and ExitStatus becomes the
  // exit code bit for bit.
  if (ProcessHandle != kCurrentProcessHandle) return STATUS_ACCESS_DENIED;
  ExitProcess(static_cast<UINT>(ExitStatus));
}

NTSTATUS NtOpenProcessToken(HANDLE ProcessHandle, ACCESS_MASK DesiredAccess, PHANDLE TokenHandle) {
  if (TokenHandle == nullptr) return STATUS_ACCESS_VIOLATION;
  return OpenProcessToken(ProcessHandle, DesiredAccess, TokenHandle) ? STATUS_SUCCESS
                                                                     : LastStatus();
}

// AdjustTokenPrivileges can succeed yet set ERROR_NOT_ALL_ASSIGNED. That is why GetLastError is
// read after success, to answer STATUS_NOT_ALL_ASSIGNED. ReturnLength is filled only when the call
// succeeds.
NTSTATUS NtAdjustPrivilegesToken(HANDLE TokenHandle, BOOLEAN DisableAllPrivileges,
                                 PTOKEN_PRIVILEGES NewState, ULONG BufferLength,
                                 PTOKEN_PRIVILEGES PreviousState, PULONG ReturnLength) {
  DWORD needed = 0;
  if (!AdjustTokenPrivileges(TokenHandle, DisableAllPrivileges, NewState, BufferLength,
                             PreviousState, &needed))
    return LastStatus();
  if (ReturnLength != nullptr) *ReturnLength = needed;
  return GetLastError() == ERROR_NOT_ALL_ASSIGNED ? STATUS_NOT_ALL_ASSIGNED : STATUS_SUCCESS;
}

NTSTATUS NtSetThreadExecutionState(EXECUTION_STATE NewFlags, EXECUTION_STATE* PreviousFlags) {
  const EXECUTION_STATE previous = SetThreadExecutionState(NewFlags);
  // SetThreadExecutionState answers 0 when it fails, so 0 becomes STATUS_INVALID_PARAMETER and
  // PreviousFlags is left untouched.
  if (previous == 0) return STATUS_INVALID_PARAMETER;
  if (PreviousFlags != nullptr) *PreviousFlags = previous;
  return STATUS_SUCCESS;
}

// Nothing is shut down here. The request and whether the shutdown privilege is enabled are written
// to the machine log, and the answer follows that privilege. names is indexed by Action only after
// the range check, in the enum's order NoReboot, Reboot, PowerOff.
NTSTATUS NtShutdownSystem(SHUTDOWN_ACTION Action) {
  const char* names[] = {"ShutdownNoReboot", "ShutdownReboot", "ShutdownPowerOff"};
  if (Action < ShutdownNoReboot || Action > ShutdownPowerOff) return STATUS_INVALID_PARAMETER;
  const bool accepted = quarn::IsPrivilegeEnabled(quarn::kShutdownPrivilege);
  if (!quarn::WriteMachineLog("power", "NtShutdownSystem",
                              {{"action", names[Action]},
                               {"result", accepted ? "accepted" : "refused"}}))
    return STATUS_UNSUCCESSFUL;  // a request that leaves no record is not taken
  return accepted ? STATUS_SUCCESS : STATUS_PRIVILEGE_NOT_HELD;
}

NTSTATUS NtQuerySystemTime(PLARGE_INTEGER SystemTime) {
  if (SystemTime == nullptr) return STATUS_ACCESS_VIOLATION;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The FILETIME halves form one 64-bit count of 100-nanosecond units, the form of the native
  // time.
  SystemTime->QuadPart =
      static_cast<LONGLONG>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return STATUS_SUCCESS;
}

NTSTATUS RtlSystemTimeToLocalTime(PLARGE_INTEGER SystemTime, PLARGE_INTEGER LocalTime) {
  if (SystemTime == nullptr || LocalTime == nullptr) return STATUS_ACCESS_VIOLATION;
  // The 64-bit time is split into FILETIME's low and high 32-bit words.
  const FILETIME system = {static_cast<DWORD>(SystemTime->QuadPart),
                           static_cast<DWORD>(static_cast<uint64_t>(SystemTime->QuadPart) >> 32)};
  FILETIME local;
  if (!FileTimeToLocalFileTime(&system, &local)) return STATUS_INVALID_PARAMETER;
  LocalTime->QuadPart = static_cast<LONGLONG>(
      (static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime);
  return STATUS_SUCCESS;
}

// There is no way to report failure. If FileTimeToSystemTime fails, the zero-initialised fields
// are copied, so every time field reads 0. Weekday takes wDayOfWeek, where 0 is Sunday.
void RtlTimeToTimeFields(PLARGE_INTEGER Time, PTIME_FIELDS TimeFields) {
  const FILETIME time = {static_cast<DWORD>(Time->QuadPart),
                         static_cast<DWORD>(static_cast<uint64_t>(Time->QuadPart) >> 32)};
  SYSTEMTIME fields{};
  FileTimeToSystemTime(&time, &fields);
  TimeFields->Year = static_cast<SHORT>(fields.wYear);
  TimeFields->Month = static_cast<SHORT>(fields.wMonth);
  TimeFields->Day = static_cast<SHORT>(fields.wDay);
  TimeFields->Hour = static_cast<SHORT>(fields.wHour);
  TimeFields->Minute = static_cast<SHORT>(fields.wMinute);
  TimeFields->Second = static_cast<SHORT>(fields.wSecond);
  TimeFields->Milliseconds = static_cast<SHORT>(fields.wMilliseconds);
  TimeFields->Weekday = static_cast<SHORT>(fields.wDayOfWeek);
}
