/*
 * Finds processes by executable name in a Toolhelp snapshot and asks a found process to end by
 * posting WM_CLOSE to its top-level windows. CloseProgram takes the first matching process id,
 * closes the snapshot, and then enumerates all top-level windows with CloseProgramWindow. That
 * callback compares each window's owning process with that id.
 */
#include "program_processes.h"

#include "engine_strings.h"

INT32 IsProgramRunning(const WCHAR* executable) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  INT32 found = 0;
  // EqualsNoCase answers 1 for equal names. found == 0 in the condition ends the walk at the first
  // match.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0; more = Process32NextW(snapshot, &entry))
    if (EqualsNoCase(entry.szExeFile, executable) == 1) found = 1;
  CloseHandle(snapshot);
  return found;
}

BOOL CALLBACK CloseProgramWindow(HWND window, LPARAM processId) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(processId)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

INT32 CloseProgram(const WCHAR* executable) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD processId = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (EqualsNoCase(entry.szExeFile, executable) == 1) {
      processId = entry.th32ProcessID;
      break;
    }
  CloseHandle(snapshot);
  // Finding no match, or failing to open the process, still answers 1.
  if (processId == 0) return 1;
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  if (process == nullptr) return 1;
  DWORD exitCode = 0;
  // Windows are enumerated only when the exit code can be read. The messages are posted, so
  // nothing waits for the program to end.
  if (GetExitCodeProcess(process, &exitCode)) EnumWindows(CloseProgramWindow, static_cast<LPARAM>(processId));
  CloseHandle(process);
  return 1;
}
