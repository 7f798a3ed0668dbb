// ExitWindowsEx: recorded in the machine's power log, never performed.

#include <cstdio>
#include <string>

#include "quarn/machine_log.h"
#include "processes/process_token.h"
#include "win/errors.h"
#include "win/system.h"

namespace {

// Every flag accepted without an error; the last four have no constants here and are not named in
// the log. Log-off is the value 0, so it needs no bit.
constexpr UINT kKnownFlags = EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE | EWX_POWEROFF | EWX_FORCEIFHUNG |
                             0x00000020u /* EWX_QUICKRESOLVE */ | 0x00000040u /* EWX_RESTARTAPPS */ |
                             0x00400000u /* EWX_HYBRID_SHUTDOWN */ | 0x01000000u /* EWX_BOOTOPTIONS */;

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string FlagNames(UINT flags) {
  static const std::pair<UINT, const char*> kNames[] = {
      {EWX_SHUTDOWN, "EWX_SHUTDOWN"}, {EWX_REBOOT, "EWX_REBOOT"},
      {EWX_FORCE, "EWX_FORCE"},       {EWX_POWEROFF, "EWX_POWEROFF"},
      {EWX_FORCEIFHUNG, "EWX_FORCEIFHUNG"}};
  std::string names;
  for (const auto& [bit, name] : kNames)
    if (flags & bit) names += (names.empty() ? "" : "|") + std::string(name);
  // "EWX_LOGOFF" appears only when none of the five named bits is set; for example, 0x20 alone is
  // logged under that name.
  return names.empty() ? "EWX_LOGOFF" : names;
}

}  // namespace

BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason) {
  if ((uFlags & ~kKnownFlags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Log-off ends only the session; every other action needs the privilege.
  bool needs_privilege = (uFlags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0;
  // Only shutdown, reboot and power-off consult the shutdown privilege, so log-off and the force
  // flags alone are always accepted.
  bool accepted = !needs_privilege || quarn::IsPrivilegeEnabled(quarn::kShutdownPrivilege);
  // The record is written before the privilege refusal is reported, so refused requests also
  // appear in the power log, with result "refused".
  if (!quarn::WriteMachineLog("power", "ExitWindowsEx",
                              {{"flags", Hex(uFlags)},
                               {"names", FlagNames(uFlags)},
                               {"reason", Hex(dwReason)},
                               {"result", accepted ? "accepted" : "refused"}}))
    return FALSE;  // a request that leaves no record is not taken
  if (!accepted) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  // Nothing is shut down or logged off; TRUE means only that the request was recorded and
  // permitted.
  return TRUE;
}
