// Threads, waits, events, mutexes, sleeping and the tick count. Named
// mutexes reach across the processes of one machine.
#pragma once

#include "win/types.h"

// Standard access rights (shared with other object kinds, hence guarded).
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif

#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | MUTEX_MODIFY_STATE)
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)

// The exit code of a thread (or process) that has not ended yet.
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259u
#endif

#define MAXIMUM_WAIT_OBJECTS 64
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// Starts a thread running lpStartAddress(lpParameter) and answers a handle
// to it (waitable: signalled when the thread ends) and, when lpThreadId is
// given, its id. dwStackSize 0 takes the default. CREATE_SUSPENDED is not
// supported (ERROR_NOT_SUPPORTED); no thread starts (ERROR_NOT_ENOUGH_MEMORY)
// answers nullptr. Security attributes are ignored: the machine has one
// user, and handles are never inherited.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);

// The calling thread's id, unique on the machine while the thread runs.
DWORD GetCurrentThreadId();

// Ends the calling thread with dwExitCode, running the destructors on its
// stack on the way out.
[[noreturn]] void ExitThread(DWORD dwExitCode);

// The thread's exit code, STILL_ACTIVE while it runs. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not a thread's.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

// Waits until the object is signalled or dwMilliseconds pass (INFINITE: no
// limit). Answers WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended
// while owning it: the caller owns it now), WAIT_TIMEOUT, or WAIT_FAILED
// with ERROR_INVALID_HANDLE for a handle that is not waitable.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Waits for any (bWaitAll FALSE: WAIT_OBJECT_0 + the lowest index ready, or
// WAIT_ABANDONED_0 + index) or all (bWaitAll TRUE: all taken at once) of
// nCount objects. WAIT_FAILED with ERROR_INVALID_PARAMETER for nCount 0 or
// above MAXIMUM_WAIT_OBJECTS or an object named twice in a wait for all,
// ERROR_INVALID_HANDLE for a handle that is not waitable.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds);

// Creates a mutex, owned by the calling thread when bInitialOwner is TRUE
// and the mutex is new. Ownership belongs to a thread and is recursive. With
// a name the mutex is shared by every process of the machine: an existing
// one is opened (GetLastError() ERROR_ALREADY_EXISTS, the attributes and
// bInitialOwner ignored), otherwise GetLastError() is 0.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);

// Opens a named mutex that some process holds; ERROR_FILE_NOT_FOUND when no
// process holds one of that name.
HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);

// Gives up one level of the calling thread's ownership. FALSE with
// ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE hMutex);

// Suspends the calling thread for dwMilliseconds; 0 gives up the rest of
// its time slice.
void Sleep(DWORD dwMilliseconds);

// Milliseconds since the machine started (monotonic).
ULONGLONG GetTickCount64();
