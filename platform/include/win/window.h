// Top-level windows across the processes of one machine: finding them,
// enumerating them, and sending them messages (WM_CLOSE, above all) from any
// process of the machine. A window program registers each of its top-level
// windows (QuarnRegisterWindowW); the platform keeps the registration under
// the machine's run/windows/ folder while the process lives and hands the
// messages that reach it to the program's handler.
#pragma once

#include "win/types.h"

typedef HANDLE HWND;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_USER = 0x0400;

typedef BOOL(CALLBACK* WNDENUMPROC)(HWND hwnd, LPARAM lParam);

// The first live top-level window of the machine whose class (without
// case) and title (exactly) match; a null argument matches every window.
// nullptr when none matches.
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);

// Calls lpEnumFunc for every live top-level window of the machine until it
// answers FALSE. Answers TRUE; FALSE with ERROR_PATH_NOT_FOUND when the
// machine's window folder cannot be read.
BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);

// The process id of the window's program (stored in *lpdwProcessId when not
// null) and answers the id of its window thread; 0 with
// ERROR_INVALID_WINDOW_HANDLE for a window that is not (or no longer) there.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD lpdwProcessId);

// Hands the message to the window's program, which handles it on its window
// thread later. TRUE once the program has taken it; FALSE with
// ERROR_INVALID_WINDOW_HANDLE when the window is not there (its process
// ended, or the window went away), ERROR_ACCESS_DENIED when the program
// refused the sender (a process of another user), ERROR_TIMEOUT when the
// program did not answer.
BOOL PostMessageW(HWND hwnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// As PostMessageW, and answers the handler's result; 0 with the last error
// set when the message did not reach the window.
LRESULT SendMessageW(HWND hwnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// A window program's handler for the messages that reach one of its
// windows. It runs on a thread of the platform, never the window thread,
// and must not wait for the window thread: it queues the work there (for a
// wxWidgets window, CallAfter) and answers at once.
typedef LRESULT (*QUARN_WINDOW_HANDLER)(HWND hwnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                        void* context);

// Registers a top-level window of this process under a class and title
// (a line break in either is kept as a space), so that the machine's
// processes find it and reach it with messages. Answers the window's
// handle; nullptr with ERROR_INVALID_PARAMETER (no class or no handler) or
// ERROR_PATH_NOT_FOUND (the run folder or the message socket cannot be
// made).
HWND QuarnRegisterWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName, QUARN_WINDOW_HANDLER handler,
                          void* context);

// Ends the registration: once it returns the handler is not running and is
// never called again. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window
// this process did not register.
BOOL QuarnUnregisterWindow(HWND hwnd);
