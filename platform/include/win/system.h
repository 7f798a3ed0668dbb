// Processes, privileges, priority, power, shutdown and time.
//
// What Linux cannot do the Windows way is answered as Windows would and
// written down instead: ExitWindowsEx and SetThreadExecutionState leave one
// line each in the machine's log/power.log and never touch the Linux host.
// Power state and clock come from Linux unless machine.ini fixes them.
#pragma once

#include "win/types.h"

// ---- Access rights -------------------------------------------------------

#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_SET_QUOTA 0x0100u
#define PROCESS_SET_INFORMATION 0x0200u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFFu)

// ---- Processes -------------------------------------------------------------

// The exit code GetExitCodeProcess gives while a process runs.
#define STILL_ACTIVE 259u

// The pseudo handle of the calling process, valid wherever a process handle
// is taken; closing it does nothing.
HANDLE GetCurrentProcess();

// A handle to a running process of this Linux host (its pid is the Windows
// process id). NULL with ERROR_INVALID_PARAMETER when no such process runs.
// The handle keeps naming that process even when its pid is reused later.
// It is waitable (WaitForSingleObject, WaitForMultipleObjects) and
// signalled once the process has ended.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);

// STILL_ACTIVE while the process runs. For a process that has ended, its exit
// code when it was a child of this process that has not been reaped
// elsewhere; for any other ended process Linux keeps no exit code, and the
// answer is 0. FALSE with ERROR_INVALID_HANDLE for a bad handle.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);

// Creation time (FILETIME since 1601), exit time (0 while it runs, else the
// moment the end was first seen), kernel and user time (100-ns units) from
// /proc; after the end of the process, the last times read. FALSE with
// ERROR_INVALID_HANDLE for a bad handle, ERROR_ACCESS_DENIED for a handle
// opened without a query right.
BOOL GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime, LPFILETIME lpExitTime,
                     LPFILETIME lpKernelTime, LPFILETIME lpUserTime);

// System-wide idle, kernel and user time summed over all processors, in 100-ns
// units, from /proc/stat, or advancing at the load machine.ini fixes
// ([processor] load). As on Windows the kernel time includes the idle time.
// FALSE with ERROR_GEN_FAILURE when /proc/stat cannot be read, ERROR_INVALID_DATA
// for a malformed machine.ini.
BOOL GetSystemTimes(PFILETIME lpIdleTime, PFILETIME lpKernelTime, PFILETIME lpUserTime);

// ---- Process snapshot (toolhelp) ------------------------------------------

#define TH32CS_SNAPPROCESS 0x00000002u

typedef struct tagPROCESSENTRY32W {
  DWORD dwSize;  // set to sizeof(PROCESSENTRY32W) by the caller
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];  // the executable's file name, ".exe" added when it has none
} PROCESSENTRY32W, *PPROCESSENTRY32W, *LPPROCESSENTRY32W;

// A snapshot of the running processes (only TH32CS_SNAPPROCESS; the process
// id argument is ignored for it, as on Windows). Each process is named by its
// executable's file name (from /proc/PID/exe, or the first word of its
// command line when the executable cannot be read); ".exe" is added when that
// name has no extension. Kernel threads, which have no executable, keep their
// kernel name without an extension. INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER for other flags, ERROR_GEN_FAILURE when /proc cannot
// be listed. Close it with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);

// The first, and then the next, process of a snapshot, in process id order.
// FALSE with ERROR_NO_MORE_FILES past the last one, ERROR_BAD_LENGTH when
// lppe->dwSize is smaller than the structure, ERROR_INVALID_HANDLE for a bad
// snapshot.
BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);

// ---- Priority and working set ---------------------------------------------

#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define REALTIME_PRIORITY_CLASS 0x00000100u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u

// Sets the priority class of a process for real: IDLE_PRIORITY_CLASS is
// nice 19 and, for the calling process, SCHED_IDLE for all its threads;
// NORMAL_PRIORITY_CLASS is nice 0 and SCHED_OTHER (raising needs root or
// CAP_SYS_NICE, else ERROR_ACCESS_DENIED); BELOW_NORMAL nice 10, ABOVE_NORMAL
// nice -5, HIGH nice -10, REALTIME nice -20. ERROR_INVALID_PARAMETER for
// another value.
BOOL SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass);

// Linux trims no working set on request: (-1, -1) and any pair with
// minimum <= maximum succeed and change nothing; other pairs fail with
// ERROR_INVALID_PARAMETER.
BOOL SetProcessWorkingSetSize(HANDLE hProcess, SIZE_T dwMinimumWorkingSetSize,
                              SIZE_T dwMaximumWorkingSetSize);

// ---- Tokens and privileges --------------------------------------------------

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_QUERY_SOURCE 0x0010u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_ADJUST_GROUPS 0x0040u
#define TOKEN_ADJUST_DEFAULT 0x0080u
#define TOKEN_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x01FFu)

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001u
#define SE_PRIVILEGE_ENABLED 0x00000002u
#define SE_PRIVILEGE_REMOVED 0x00000004u

#define SE_BACKUP_NAME u"SeBackupPrivilege"
#define SE_RESTORE_NAME u"SeRestorePrivilege"
#define SE_SHUTDOWN_NAME u"SeShutdownPrivilege"
#define SE_MANAGE_VOLUME_NAME u"SeManageVolumePrivilege"

typedef struct _LUID {
  DWORD LowPart;
  LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
} LUID_AND_ATTRIBUTES, *PLUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];  // PrivilegeCount entries
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

// The token of a process (only the calling process's own is known here).
// FALSE with ERROR_INVALID_HANDLE for another handle.
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);

// The LUID of a privilege name (case-insensitive); the system name must be
// NULL or empty (this machine). Known: SeBackupPrivilege 17, SeRestorePrivilege
// 18, SeShutdownPrivilege 19, SeManageVolumePrivilege 28 (HighPart 0, the
// numbers Windows uses). FALSE with ERROR_NO_SUCH_PRIVILEGE for another name.
BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid);

// Enables or disables privileges in the process's token. The four privileges
// above are held when the process runs as root (effective uid 0) or was
// started from the machine's BootExecute list, and by nobody else. As on Windows the call succeeds even when some privilege is
// not held: it then leaves ERROR_NOT_ALL_ASSIGNED as the last error (else
// ERROR_SUCCESS), and callers must test GetLastError(). An unknown LUID fails
// with ERROR_NO_SUCH_PRIVILEGE; a token opened without TOKEN_ADJUST_PRIVILEGES
// with ERROR_ACCESS_DENIED. PreviousState, when given, receives the earlier
// state of the privileges changed (ERROR_INSUFFICIENT_BUFFER, with
// *ReturnLength the size needed, when BufferLength is too small).
BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                           PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                           PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);

// ---- Shutdown and keep-awake ------------------------------------------------

#define EWX_LOGOFF 0x00000000u
#define EWX_SHUTDOWN 0x00000001u
#define EWX_REBOOT 0x00000002u
#define EWX_FORCE 0x00000004u
#define EWX_POWEROFF 0x00000008u
#define EWX_FORCEIFHUNG 0x00000010u

#define SHTDN_REASON_MAJOR_OTHER 0x00000000u
#define SHTDN_REASON_MINOR_OTHER 0x00000000u
#define SHTDN_REASON_FLAG_PLANNED 0x80000000u

// Records the request in log/power.log and never performs it. A shutdown,
// restart or power-off needs SeShutdownPrivilege enabled in the process's
// token (AdjustTokenPrivileges): without it the answer is FALSE with
// ERROR_PRIVILEGE_NOT_HELD (recorded as refused); with it TRUE (recorded as
// accepted), as Windows answers when it starts shutting down. Log-off needs no
// privilege. Unknown flag bits fail with ERROR_INVALID_PARAMETER.
BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);

typedef DWORD EXECUTION_STATE;
#define ES_SYSTEM_REQUIRED 0x00000001u
#define ES_DISPLAY_REQUIRED 0x00000002u
#define ES_USER_PRESENT 0x00000004u
#define ES_AWAYMODE_REQUIRED 0x00000040u
#define ES_CONTINUOUS 0x80000000u

// Records the request in log/power.log (the host's power management is left
// alone) and answers the calling thread's previous state; a thread starts
// with ES_CONTINUOUS. With ES_CONTINUOUS the new state lasts until the next
// such call; without it the request is a one-time reset and the state stays.
// ES_USER_PRESENT or unknown bits answer 0 (ERROR_INVALID_PARAMETER).
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE esFlags);

// ---- Power ----------------------------------------------------------------

#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFFu

typedef struct _SYSTEM_POWER_STATUS {
  BYTE ACLineStatus;        // 0 offline, 1 online, 255 unknown
  BYTE BatteryFlag;         // BATTERY_FLAG_* bits, 128 no battery, 255 unknown
  BYTE BatteryLifePercent;  // 0..100, 255 unknown
  BYTE SystemStatusFlag;    // 0
  DWORD BatteryLifeTime;      // seconds left, BATTERY_LIFE_UNKNOWN when unknown
  DWORD BatteryFullLifeTime;  // seconds on a full charge, BATTERY_LIFE_UNKNOWN when unknown
} SYSTEM_POWER_STATUS, *LPSYSTEM_POWER_STATUS;

// The power state fixed in machine.ini ([power]), or else read from
// /sys/class/power_supply: mains online when any supply of type "Mains" or
// "USB" is online; no supply at all reports AC 255 with no battery (128);
// batteries report high (> 66 %), low (< 33 %), critical (< 5 %) and charging
// as Windows does. Fails only for a NULL pointer (ERROR_INVALID_PARAMETER) or
// a malformed machine.ini (ERROR_INVALID_DATA, reported on stderr).
BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS lpSystemPowerStatus);

// ---- Time -----------------------------------------------------------------

// The current local time: the fixed clock of machine.ini ([clock]) when it
// has one, else the real clock with the host's time zone.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);

// The current UTC time as a FILETIME (100-ns units since 1601-01-01).
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// Conversions between FILETIME and SYSTEMTIME. FileTimeToSystemTime fails
// (ERROR_INVALID_PARAMETER) for a time with the high bit set;
// SystemTimeToFileTime for fields out of range (wDayOfWeek is ignored).
BOOL FileTimeToSystemTime(CONST FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(CONST SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);

// UTC to local time with the current offset of the clock in use (the fixed
// clock's local minus system time, else the host's time zone now), as Windows
// applies the current bias whatever the date.
BOOL FileTimeToLocalFileTime(CONST FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
