// What the console says about a path it could not open, and about moves the
// volume could not carry out.
#include <cstdio>
#include <vector>

#include "console_program.h"
#include "defrag_job.h"
#include "registry_names.h"
#include "settings.h"
#include "win/restart_manager.h"

namespace {

// The drive letter of a path that begins with one ("C:..."), else 0.
char DriveLetterOf(const WCHAR* path) {
  if (path == nullptr || path[0] == 0 || path[1] != u':') return 0;
  const WCHAR letter = path[0];
  if (letter >= u'a' && letter <= u'z') return static_cast<char>(letter - u'a' + 'A');
  if (letter >= u'A' && letter <= u'Z') return static_cast<char>(letter);
  return 0;
}

// The first process that holds path's volume, asked of the restart
// manager; false when none can be named.
bool FindHolder(const WCHAR* path, RM_PROCESS_INFO* holder) {
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) return false;
  LPCWSTR files[] = {path};
  RM_PROCESS_INFO found[4] = {};
  UINT needed = 0, count = sizeof(found) / sizeof(found[0]);
  DWORD reasons = 0;
  const bool listed = RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
                      RmGetList(session, &needed, &count, found, &reasons) == ERROR_SUCCESS && count > 0;
  RmEndSession(session);
  if (listed) *holder = found[0];
  return listed;
}

}  // namespace

void PrintInaccessiblePath(const WCHAR* path, DWORD error) {
  const char letter = DriveLetterOf(path);
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    if (letter != 0) {
      printf_s("\n\nDrive %c: is in use by ", letter);
    } else {
      printf_s("\n\nThe volume of %S is in use by ", path);
    }
    RM_PROCESS_INFO holder{};
    if (FindHolder(path, &holder)) {
      printf_s("%S (process %lu)", holder.strAppName, static_cast<unsigned long>(holder.Process.dwProcessId));
    } else {
      printf_s("another process");
    }
    printf_s(". Please try again once it is free.\nExiting...\n");
    return;
  }
  printf_s(
      "\n\nEither invalid syntax or file not found or inaccessible. Please refer "
      "help.\nExiting...\n");
  // The platform says on stderr why a volume it has would not open; that a
  // drive is not there at all is said here.
  if (letter != 0 && (GetLogicalDrives() & (1u << (letter - 'A'))) == 0) {
    std::fflush(stdout);
    fprintf_s(stderr, "QuarnDC: %S is on drive %c:, which this machine does not have\n", path, letter);
  }
}

void PrintInstallationProblem() {
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key);
  const char* problem = nullptr;
  std::vector<WCHAR> text(kJobTextChars);
  WCHAR* value = text.data();
  if (opened != ERROR_SUCCESS) {
    problem = "cannot be opened";
  } else {
    ReadSetting(kSubkeyNone, kValueInstallPath, value, kJobTextChars, u"");
    if (value[0] == 0) problem = "holds no install folder (Path)";
    ReadSetting(kSubkeyNone, kValueWindowsDirectory, value, kJobTextChars, u"");
    if (problem == nullptr && value[0] == 0) problem = "holds no Windows folder (WindowsDirectory)";
    RegCloseKey(key);
  }
  if (problem == nullptr) return;
  std::fflush(stdout);
  if (opened != ERROR_SUCCESS) {
    fprintf_s(stderr, "QuarnDC: the settings key HKEY_LOCAL_MACHINE\\%S %s (error %lu)\n",
              kSettingsKey, problem, static_cast<unsigned long>(opened));
  } else {
    fprintf_s(stderr, "QuarnDC: the settings key HKEY_LOCAL_MACHINE\\%S %s\n", kSettingsKey, problem);
  }
}

const char* MoveFailureText(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "the disk is full";
    case ERROR_NOT_READY:
      return "the disk is not ready";
    default:
      return "the disk reported an I/O error";
  }
}

void PrintVolumeFailed(const WCHAR* path, DWORD error) {
  printf_s(
      "\n\nThe volume of %S failed a write (%s): the moves were stopped and the run ended. The "
      "volume may hold a pending journal of moves not yet complete: run QuarnDC on %S again "
      "before any other tool opens it.\n",
      path, MoveFailureText(error), path);
}
