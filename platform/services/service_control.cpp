// ControlService: a control code to a running service's dispatcher, over its
// socket under run/services/.

#include <cstring>

#include "quarn/service_config.h"
#include "services/service_handle.h"
#include "win/errors.h"
#include "win/services.h"

namespace quarn {
namespace {

// Controls 128 through 255 are the service-defined ones; each needs SERVICE_USER_DEFINED_CONTROL.
constexpr DWORD kFirstUserControl = 128;
constexpr DWORD kLastUserControl = 255;

// The right a control needs on the service handle; 0 for a control that
// ControlService does not send.
DWORD RightOf(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      return SERVICE_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_PARAMCHANGE:
      return SERVICE_PAUSE_CONTINUE;
    case SERVICE_CONTROL_INTERROGATE:
      return SERVICE_INTERROGATE;
    default:
      return control >= kFirstUserControl && control <= kLastUserControl ? SERVICE_USER_DEFINED_CONTROL : 0;
  }
}

// True when the service's accepted controls take the control.
bool Accepted(DWORD control, DWORD accepted) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      return (accepted & SERVICE_ACCEPT_STOP) != 0;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
      return (accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) != 0;
    case SERVICE_CONTROL_SHUTDOWN:
      return (accepted & SERVICE_ACCEPT_SHUTDOWN) != 0;
    case SERVICE_CONTROL_PARAMCHANGE:
      return (accepted & SERVICE_ACCEPT_PARAMCHANGE) != 0;
    default:
      // INTERROGATE and service-defined controls pass whatever the service accepts.
      return true;
  }
}

}  // namespace

DWORD ControlRunningService(const std::u16string& name, DWORD control, SERVICE_STATUS* status) {
  SERVICE_STATUS_PROCESS current;
  // A status that cannot be read counts as not active, like a stopped service.
  if (!ReadServiceStatus(name, &current) || current.dwCurrentState == SERVICE_STOPPED) {
    std::memcpy(status, &current, sizeof(*status));
    return ERROR_SERVICE_NOT_ACTIVE;
  }
  // SERVICE_STATUS_PROCESS begins with the fields of SERVICE_STATUS, so copying the smaller size
  // hands over that prefix.
  std::memcpy(status, &current, sizeof(*status));
  // Pending states refuse every control before the accepted controls are even checked.
  if (current.dwCurrentState == SERVICE_START_PENDING || current.dwCurrentState == SERVICE_STOP_PENDING)
    return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  if (!Accepted(control, current.dwControlsAccepted)) return ERROR_INVALID_SERVICE_CONTROL;
  DWORD answer = 0;
  if (DWORD error = SendServiceControl(name, control, &answer); error != 0) return error;
  ReadServiceStatus(name, &current);
  std::memcpy(status, &current, sizeof(*status));
  // The handler's answer is returned as the error, so a nonzero answer makes ControlService fail
  // with it; the status reported is the one read after the control.
  return answer;
}

}  // namespace quarn

BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
  // The control is vetted before the handle: RightOf answers 0 for SERVICE_CONTROL_SHUTDOWN and
  // any code outside the listed ones and 128 to 255.
  DWORD right = quarn::RightOf(dwControl);
  if (right == 0) {
    SetLastError(ERROR_INVALID_SERVICE_CONTROL);
    return FALSE;
  }
  std::shared_ptr<quarn::ServiceObject> service = quarn::ServiceWithRight(hService, right);
  if (!service) return FALSE;
  // A null status pointer is checked only once the handle has been found with the right.
  if (lpServiceStatus == nullptr) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  DWORD error = quarn::ControlRunningService(service->name(), dwControl, lpServiceStatus);
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
