// The running process: its command line, its executable, its id, its end.
#pragma once

#include "win/types.h"

// The command line of this process, rebuilt from its Linux words with the
// Windows quoting rules, so that CommandLineToArgvW gives back exactly those
// words (the program's path first). The text lives as long as the process.
LPWSTR GetCommandLineW();

// Splits a command line by the Windows rules: blanks (space, tab) separate
// words; "..." groups; 2n backslashes before a quote give n backslashes and
// the quote groups, 2n+1 give n and a literal quote; other backslashes are
// literal; inside a group "" gives a literal quote and ends the group. The
// first word is the program: up to the next quote when it starts with one,
// else up to the first blank, with no escapes. An empty line gives the
// executable's path as the only word. The answer is one block, freed with
// LocalFree; NULL with ERROR_INVALID_PARAMETER when pNumArgs is NULL.
LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);

// The path of this process's executable (hModule NULL): its Linux path,
// since the programs live on Linux and whatever starts them again (the
// service configuration) starts a Linux path. Answers the length without the
// terminator; when nSize is too small, the first nSize-1 units and a
// terminator, the answer nSize and ERROR_INSUFFICIENT_BUFFER. Other modules:
// 0 with ERROR_MOD_NOT_FOUND.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// This process's id (GetCurrentProcess, the pseudo handle, is in win/system.h
// with the other process handles).
DWORD GetCurrentProcessId();

// Ends the process with the exit code after the process's exit handlers have
// run (the layer finishes a volume operation in flight in one of them).
[[noreturn]] void ExitProcess(UINT uExitCode);
