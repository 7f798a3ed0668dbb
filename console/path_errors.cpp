// What the console says about a path it could not open, and about moves the
// volume could not carry out.
#include <cstdio>

#include "console_program.h"

namespace {

// The drive letter of a path that begins with one ("C:..."), else 0.
char DriveLetterOf(const WCHAR* path) {
  if (path == nullptr || path[0] == 0 || path[1] != u':') return 0;
  const WCHAR letter = path[0];
  if (letter >= u'a' && letter <= u'z') return static_cast<char>(letter - u'a' + 'A');
  if (letter >= u'A' && letter <= u'Z') return static_cast<char>(letter);
  return 0;
}

}  // namespace

void PrintInaccessiblePath(const WCHAR* path, DWORD error) {
  const char letter = DriveLetterOf(path);
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    if (letter != 0) {
      printf_s("\n\nDrive %c: is in use by another process", letter);
    } else {
      printf_s("\n\nThe volume of %S is in use by another process", path);
    }
    printf_s(". Please try again once it is free.\nExiting...\n");
    return;
  }
  printf_s(
      "\n\nEither invalid syntax or file not found or inaccessible. Please refer "
      "help.\nExiting...\n");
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
