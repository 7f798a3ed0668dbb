// SetThreadExecutionState: recorded in the machine's power log; the host's
// power management is left alone.

#include <cstdio>
#include <string>

#include "quarn/machine_log.h"
#include "win/errors.h"
#include "win/system.h"

namespace {

// Each thread's continuous state, as Windows keeps it per thread.
thread_local EXECUTION_STATE current_state = ES_CONTINUOUS;

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string StateNames(EXECUTION_STATE state) {
  static const std::pair<EXECUTION_STATE, const char*> kNames[] = {
      {ES_CONTINUOUS, "ES_CONTINUOUS"},
      {ES_SYSTEM_REQUIRED, "ES_SYSTEM_REQUIRED"},
      {ES_DISPLAY_REQUIRED, "ES_DISPLAY_REQUIRED"},
      {ES_AWAYMODE_REQUIRED, "ES_AWAYMODE_REQUIRED"}};
  std::string names;
  for (const auto& [bit, name] : kNames)
    if (state & bit) names += (names.empty() ? "" : "|") + std::string(name);
  return names.empty() ? "0" : names;
}

}  // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE esFlags) {
  constexpr EXECUTION_STATE kKnown =
      ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED;
  if ((esFlags & ~kKnown) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EXECUTION_STATE previous = current_state;
  if (esFlags & ES_CONTINUOUS) current_state = esFlags;
  // The answer does not depend on the record: Windows never refuses this call
  // for want of a log, and WriteMachineLog reports its own trouble on stderr.
  DWORD last_error = GetLastError();
  quarn::WriteMachineLog("power", "SetThreadExecutionState",
                         {{"flags", Hex(esFlags)},
                          {"names", StateNames(esFlags)},
                          {"previous", Hex(previous)}});
  SetLastError(last_error);
  return previous;
}
