// Services: the service control manager's calls and the dispatcher side of a
// service program.
//
// No manager runs on this machine. A service's configuration is its key
// under HKLM "SYSTEM\CurrentControlSet\Services", as Windows keeps it
// (Type, Start, ErrorControl, ImagePath, DisplayName, ObjectName).
// StartService starts the program of ImagePath with a one-time start token in
// its environment; StartServiceCtrlDispatcher checks the token and then
// listens on a socket under the machine's run/services/ for control codes and
// records the service's status there, where the manager's calls read it.
#pragma once

#include "win/types.h"

typedef HANDLE SC_HANDLE;
typedef SC_HANDLE* LPSC_HANDLE;
typedef HANDLE SERVICE_STATUS_HANDLE;

// Access rights of the manager and of a service.
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif
#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_CREATE_SERVICE 0x0002u
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SC_MANAGER_LOCK 0x0008u
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010u
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020u
#define SC_MANAGER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x003Fu)

#define SERVICE_QUERY_CONFIG 0x0001u
#define SERVICE_CHANGE_CONFIG 0x0002u
#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_ENUMERATE_DEPENDENTS 0x0008u
#define SERVICE_START 0x0010u
#define SERVICE_STOP 0x0020u
#define SERVICE_PAUSE_CONTINUE 0x0040u
#define SERVICE_INTERROGATE 0x0080u
#define SERVICE_USER_DEFINED_CONTROL 0x0100u
#define SERVICE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x01FFu)

// Service types.
#define SERVICE_KERNEL_DRIVER 0x00000001u
#define SERVICE_FILE_SYSTEM_DRIVER 0x00000002u
#define SERVICE_WIN32_OWN_PROCESS 0x00000010u
#define SERVICE_WIN32_SHARE_PROCESS 0x00000020u
#define SERVICE_WIN32 (SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS)
#define SERVICE_INTERACTIVE_PROCESS 0x00000100u

// Start types.
#define SERVICE_BOOT_START 0x00000000u
#define SERVICE_SYSTEM_START 0x00000001u
#define SERVICE_AUTO_START 0x00000002u
#define SERVICE_DEMAND_START 0x00000003u
#define SERVICE_DISABLED 0x00000004u

// Error control.
#define SERVICE_ERROR_IGNORE 0x00000000u
#define SERVICE_ERROR_NORMAL 0x00000001u
#define SERVICE_ERROR_SEVERE 0x00000002u
#define SERVICE_ERROR_CRITICAL 0x00000003u

// ChangeServiceConfig: leave this field as it is.
#define SERVICE_NO_CHANGE 0xFFFFFFFFu

// States.
#define SERVICE_STOPPED 0x00000001u
#define SERVICE_START_PENDING 0x00000002u
#define SERVICE_STOP_PENDING 0x00000003u
#define SERVICE_RUNNING 0x00000004u
#define SERVICE_CONTINUE_PENDING 0x00000005u
#define SERVICE_PAUSE_PENDING 0x00000006u
#define SERVICE_PAUSED 0x00000007u

// Controls accepted.
#define SERVICE_ACCEPT_STOP 0x00000001u
#define SERVICE_ACCEPT_PAUSE_CONTINUE 0x00000002u
#define SERVICE_ACCEPT_SHUTDOWN 0x00000004u
#define SERVICE_ACCEPT_PARAMCHANGE 0x00000008u
#define SERVICE_ACCEPT_NETBINDCHANGE 0x00000010u
#define SERVICE_ACCEPT_HARDWAREPROFILECHANGE 0x00000020u
#define SERVICE_ACCEPT_POWEREVENT 0x00000040u

// Control codes.
#define SERVICE_CONTROL_STOP 0x00000001u
#define SERVICE_CONTROL_PAUSE 0x00000002u
#define SERVICE_CONTROL_CONTINUE 0x00000003u
#define SERVICE_CONTROL_INTERROGATE 0x00000004u
#define SERVICE_CONTROL_SHUTDOWN 0x00000005u
#define SERVICE_CONTROL_PARAMCHANGE 0x00000006u
#define SERVICE_CONTROL_POWEREVENT 0x0000000Du

#define SC_STATUS_PROCESS_INFO 0

#define ERROR_INVALID_SERVICE_CONTROL 1052L
#define ERROR_SERVICE_NOT_IN_EXE 1083L

typedef struct _SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

typedef struct _SERVICE_STATUS_PROCESS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
  DWORD dwProcessId;
  DWORD dwServiceFlags;
} SERVICE_STATUS_PROCESS, *LPSERVICE_STATUS_PROCESS;

typedef struct _QUERY_SERVICE_CONFIGW {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPWSTR lpBinaryPathName;
  LPWSTR lpLoadOrderGroup;
  DWORD dwTagId;
  LPWSTR lpDependencies;
  LPWSTR lpServiceStartName;
  LPWSTR lpDisplayName;
} QUERY_SERVICE_CONFIGW, *LPQUERY_SERVICE_CONFIGW;

typedef void(WINAPI* LPSERVICE_MAIN_FUNCTIONW)(DWORD dwNumServicesArgs, LPWSTR* lpServiceArgVectors);
typedef void(WINAPI* LPSERVICE_MAIN_FUNCTIONA)(DWORD dwNumServicesArgs, LPSTR* lpServiceArgVectors);

typedef struct _SERVICE_TABLE_ENTRYW {
  LPWSTR lpServiceName;
  LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
} SERVICE_TABLE_ENTRYW, *LPSERVICE_TABLE_ENTRYW;

typedef DWORD(WINAPI* LPHANDLER_FUNCTION_EX)(DWORD dwControl, DWORD dwEventType, LPVOID lpEventData,
                                             LPVOID lpContext);

// ---- The manager's calls ---------------------------------------------------

// Opens the manager of this machine (lpMachineName NULL or empty; another
// machine: ERROR_INVALID_NAME; a database other than NULL or "ServicesActive":
// ERROR_DATABASE_DOES_NOT_EXIST). The access asked for is recorded in the
// handle and checked by the calls that need it (ERROR_ACCESS_DENIED).
SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess);

// Writes a new service's configuration and answers a handle to it with the
// access asked for. Only own-process and share-process services, run as
// LocalSystem (no account, no password), without group, tag or
// dependencies are supported (else ERROR_NOT_SUPPORTED). ERROR_SERVICE_EXISTS
// for a name that is installed, ERROR_SERVICE_MARKED_FOR_DELETE for one
// deleted while it still runs, ERROR_INVALID_NAME for an empty name or one
// holding '/' or '\', ERROR_INVALID_PARAMETER for a bad type, start type or
// error control or an empty command line, ERROR_ACCESS_DENIED without
// SC_MANAGER_CREATE_SERVICE.
SC_HANDLE CreateServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, LPCWSTR lpDisplayName,
                         DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                         DWORD dwErrorControl, LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup,
                         LPDWORD lpdwTagId, LPCWSTR lpDependencies, LPCWSTR lpServiceStartName,
                         LPCWSTR lpPassword);

// Opens an installed service (names are compared without case).
// ERROR_SERVICE_DOES_NOT_EXIST when none of that name is installed.
SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess);

// Closes a manager or service handle; ERROR_INVALID_HANDLE for another.
BOOL CloseServiceHandle(SC_HANDLE hSCObject);

// Starts the service's program (its ImagePath, split by the Windows rules;
// further arguments are not supported and must be absent) and answers once
// its dispatcher has taken the service over. ERROR_SERVICE_ALREADY_RUNNING,
// ERROR_SERVICE_DISABLED (start type disabled), ERROR_SERVICE_MARKED_FOR_DELETE,
// ERROR_FILE_NOT_FOUND (the program cannot be started),
// ERROR_SERVICE_REQUEST_TIMEOUT (it ended, or did not take the service over
// within 30 seconds), ERROR_ACCESS_DENIED without SERVICE_START.
BOOL StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR* lpServiceArgVectors);

// Sends a control to the running service and answers its status afterwards.
// ERROR_SERVICE_NOT_ACTIVE when it does not run; ERROR_INVALID_SERVICE_CONTROL
// for a control it does not accept (and for SERVICE_CONTROL_SHUTDOWN, which
// only the machine's shutdown sends); ERROR_SERVICE_CANNOT_ACCEPT_CTRL while
// it starts or stops; ERROR_SERVICE_REQUEST_TIMEOUT when its dispatcher
// does not answer within 30 seconds; ERROR_ACCESS_DENIED without the right
// of the control (stop, pause and continue, interrogate).
BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);

// The service's current status: what it last reported while its process
// runs; SERVICE_STOPPED otherwise (a process that ended without reporting
// STOPPED gives Win32 exit code ERROR_PROCESS_ABORTED). Needs
// SERVICE_QUERY_STATUS.
BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
// The same with the process id (0 when it does not run), for InfoLevel
// SC_STATUS_PROCESS_INFO; ERROR_INSUFFICIENT_BUFFER (with *pcbBytesNeeded)
// when cbBufSize is smaller than SERVICE_STATUS_PROCESS, ERROR_INVALID_LEVEL
// for another level.
BOOL QueryServiceStatusEx(SC_HANDLE hService, DWORD InfoLevel, LPBYTE lpBuffer, DWORD cbBufSize,
                          LPDWORD pcbBytesNeeded);

// The configuration, with its texts behind the structure in the same buffer.
// ERROR_INSUFFICIENT_BUFFER with *pcbBytesNeeded when cbBufSize is too small.
// Needs SERVICE_QUERY_CONFIG.
BOOL QueryServiceConfigW(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGW lpServiceConfig, DWORD cbBufSize,
                         LPDWORD pcbBytesNeeded);

// Changes the fields that are not SERVICE_NO_CHANGE (numbers) or NULL
// (texts); the limits of CreateServiceW apply. Needs SERVICE_CHANGE_CONFIG.
BOOL ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                          DWORD dwErrorControl, LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup,
                          LPDWORD lpdwTagId, LPCWSTR lpDependencies, LPCWSTR lpServiceStartName,
                          LPCWSTR lpPassword, LPCWSTR lpDisplayName);

// Deletes the service: at once when it does not run, else marked for
// deletion and removed once it has stopped. ERROR_SERVICE_MARKED_FOR_DELETE
// when it is marked already; needs DELETE.
BOOL DeleteService(SC_HANDLE hService);

// ---- The service program's side --------------------------------------------

// Runs the dispatcher of a program that the manager started: checks the start
// token, starts the first table entry's service main on a thread of its own,
// and serves control requests on this thread, calling the service's handler,
// until the service reports SERVICE_STOPPED. Answers TRUE then. FALSE with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT when the program was not started by
// the manager (no token, or not this machine's), ERROR_INVALID_PARAMETER for
// an empty table, ERROR_SERVICE_ALREADY_RUNNING when a dispatcher runs.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* lpServiceStartTable);

// Registers the service's control handler; answers the handle for
// SetServiceStatus. 0 with ERROR_SERVICE_NOT_IN_EXE when no dispatcher of
// this process runs that service (names compared without case).
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR lpServiceName, LPHANDLER_FUNCTION_EX lpHandlerProc,
                                                    LPVOID lpContext);

// Records the service's status for the manager's queries. Reporting
// SERVICE_STOPPED ends the dispatcher's loop. ERROR_INVALID_HANDLE for a bad
// handle, ERROR_INVALID_DATA for a state outside 1..7.
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, LPSERVICE_STATUS lpServiceStatus);
