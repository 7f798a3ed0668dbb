// The shell: opening a file or an address with the program the desktop
// associates with it.
#pragma once

#include "win/types.h"

typedef HANDLE HWND;

inline constexpr INT SW_HIDE = 0;
inline constexpr INT SW_SHOWNORMAL = 1;
inline constexpr INT SW_SHOW = 5;

// Records the call in the machine's log (log/shell.log: verb, file,
// parameters). A program of the machine (an executable file on a folder
// drive whose name ends in ".exe") is then started as a process of the
// machine with the parameters as its words (split at blanks, double quotes
// keep blanks), whatever the [shell] setting. Anything else is handed to
// xdg-open: a path on a folder drive as its Linux path, an address
// (scheme:...) as it is. Nothing is
// handed on when machine.ini's [shell] says "open = record", or for a path
// on an NTFS drive (no Linux program can read inside the image). The two
// Windows programs the suite starts by name are stood in for by what they
// would show: "notepad.exe" with a file opens that file, "hh.exe" with
// "HELP.chm::/TOPIC" opens the page TOPIC of the help file; a help file
// (".chm") is here a folder of HTML pages, opened at its index.html. The log
// line's "opens" names what was handed on (or would be). Answers a
// value above 32 when the call was taken, 2 (file not found) for a path that
// names no drive, 31 when it cannot be recorded.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                        LPCWSTR lpDirectory, INT nShowCmd);

// The Linux path of a file on a folder drive of the machine, as UTF-8 in
// buffer (size bytes, terminator included). FALSE with ERROR_PATH_NOT_FOUND
// for a path on no folder drive, ERROR_INSUFFICIENT_BUFFER when it does not fit.
BOOL QuarnGetHostPathW(LPCWSTR lpPath, char* buffer, DWORD size);
