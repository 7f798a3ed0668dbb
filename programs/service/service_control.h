// The service's side of the manager: ServiceMain and the control handler.
#pragma once

#include <windows.h>

#include <functional>

inline constexpr WCHAR kServiceName[] = u"QuarnDefrag";
// Own and share process: what the service reports as its type.
inline constexpr DWORD kReportedServiceType = SERVICE_WIN32;
// Stop, pause and continue, shutdown, power events.
inline constexpr DWORD kAcceptedControls = 0x47;

// What the control handler keeps and how it reports (SetServiceStatus in
// the service; a recorder in the tests).
struct ServiceControlState {
  SERVICE_STATUS status{};
  std::function<void(const SERVICE_STATUS&)> report;
};

// The status the service starts from: its type, START_PENDING, the accepted
// controls, exit codes, check point and wait hint 0.
SERVICE_STATUS InitialServiceStatus();

// Applies one control: stop and shutdown end the runs, put the status record
// back to idle and report STOPPED; pause reports PAUSED and continue RUNNING,
// and neither changes what the service does; anything else changes nothing. Every control is answered with a report. Answers NO_ERROR.
DWORD ApplyServiceControl(ServiceControlState* state, DWORD control);

// The service entry point; arguments are ignored.
void WINAPI ServiceMain(DWORD argc, LPWSTR* argv);

// The extended control handler registered for the service.
DWORD WINAPI ServiceControlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);
