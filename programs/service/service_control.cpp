/*
 * Runs the service's side of the control manager: ServiceMain registers the handler, reports
 * RUNNING and enters the scheduler loop, while the handler turns each control into a status change
 * sent through the shared state's report function.
 */
#include "service_control.h"

#include "scheduler.h"
#include "status_record.h"
#include "worker.h"

namespace {

// Shared by ServiceMain and the handler; its report stays empty until registration succeeds.
ServiceControlState serviceState;
SERVICE_STATUS_HANDLE statusHandle = nullptr;

}  // namespace

SERVICE_STATUS InitialServiceStatus() {
  SERVICE_STATUS status{};
  status.dwServiceType = kReportedServiceType;
  status.dwCurrentState = SERVICE_START_PENDING;
  status.dwControlsAccepted = kAcceptedControls;
  return status;
}

DWORD ApplyServiceControl(ServiceControlState* state, DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      // The process ends right after this report: a run in progress is
      // abandoned, and the record must not keep saying it runs.
      StopWorkerRuns();
      ResetStatusRecord();
      state->status.dwCurrentState = SERVICE_STOPPED;
      state->status.dwWin32ExitCode = 0;
      state->status.dwCheckPoint = 0;
      state->status.dwWaitHint = 0;
      break;
    case SERVICE_CONTROL_PAUSE:  // only what is reported: schedules and runs go on
      state->status.dwCurrentState = SERVICE_PAUSED;
      break;
    case SERVICE_CONTROL_CONTINUE:
      state->status.dwCurrentState = SERVICE_RUNNING;
      break;
    default:
      break;
  }
  // An empty report, as before registration, leaves the status change unreported.
  if (state->report) state->report(state->status);
  return NO_ERROR;
}

DWORD WINAPI ServiceControlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
  return ApplyServiceControl(&serviceState, control);
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  serviceState.status = InitialServiceStatus();
  statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, ServiceControlHandler, nullptr);
  // Without a handle nothing can be reported, so the service returns without entering the loop.
  if (statusHandle == nullptr) return;
  serviceState.report = [](const SERVICE_STATUS& status) {
    SERVICE_STATUS copy = status;
    SetServiceStatus(statusHandle, &copy);
  };
  serviceState.status.dwCurrentState = SERVICE_RUNNING;
  serviceState.report(serviceState.status);
  // SchedulerLoop never returns, so this thread stays in it for the life of the service.
  SchedulerLoop();
}
