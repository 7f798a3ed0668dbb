/*
 * Walks a snapshot of all processes, compares each executable name without case, and closes the
 * snapshot before answering.
 */
#include "program_processes.h"

#include "engine_strings.h"

INT32 IsProgramRunning(const WCHAR* executable) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  INT32 found = 0;
  // The loop ends at the first match.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0; more = Process32NextW(snapshot, &entry))
    if (EqualsNoCase(entry.szExeFile, executable) == 1) found = 1;
  CloseHandle(snapshot);
  return found;
}
