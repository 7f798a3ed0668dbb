// Who holds a file: a session registers file names and lists the processes
// that keep them. On this layer a drive's volume is held by the process
// that has it mounted (the lock on its image).
#pragma once

#include "win/types.h"

#define CCH_RM_SESSION_KEY 32
#define CCH_RM_MAX_APP_NAME 255
#define CCH_RM_MAX_SVC_NAME 63

typedef struct _RM_UNIQUE_PROCESS {
  DWORD dwProcessId;
  FILETIME ProcessStartTime;
} RM_UNIQUE_PROCESS, *PRM_UNIQUE_PROCESS;

typedef enum _RM_APP_TYPE {
  RmUnknownApp = 0,
  RmMainWindow = 1,
  RmOtherWindow = 2,
  RmService = 3,
  RmExplorer = 4,
  RmConsole = 5,
  RmCritical = 1000
} RM_APP_TYPE;

typedef struct _RM_PROCESS_INFO {
  RM_UNIQUE_PROCESS Process;
  WCHAR strAppName[CCH_RM_MAX_APP_NAME + 1];
  WCHAR strServiceShortName[CCH_RM_MAX_SVC_NAME + 1];
  RM_APP_TYPE ApplicationType;
  ULONG AppStatus;
  DWORD TSSessionId;
  BOOL bRestartable;
} RM_PROCESS_INFO, *PRM_PROCESS_INFO;

// Starts a session; its key is written when strSessionKey is given
// (CCH_RM_SESSION_KEY + 1 units). ERROR_INVALID_PARAMETER without a handle.
DWORD RmStartSession(DWORD* pSessionHandle, DWORD dwSessionFlags, WCHAR strSessionKey[]);

// Adds file names to the session (applications and services are not
// tracked here and must be 0). ERROR_INVALID_HANDLE for an unknown session.
DWORD RmRegisterResources(DWORD dwSessionHandle, UINT nFiles, LPCWSTR rgsFileNames[], UINT nApplications,
                          RM_UNIQUE_PROCESS rgApplications[], UINT nServices, LPCWSTR rgsServiceNames[]);

// The processes that hold the session's files (a drive root or any path of
// an NTFS drive names that drive's volume): *pnProcInfoNeeded of them, the
// first *pnProcInfo written. ERROR_MORE_DATA when the array is too small,
// ERROR_INVALID_HANDLE for an unknown session.
DWORD RmGetList(DWORD dwSessionHandle, UINT* pnProcInfoNeeded, UINT* pnProcInfo, RM_PROCESS_INFO rgAffectedApps[],
                LPDWORD lpdwRebootReasons);

// Ends the session. ERROR_INVALID_HANDLE for an unknown one.
DWORD RmEndSession(DWORD dwSessionHandle);
