/*
 * Turns the service records the sc command receives into the text blocks it prints, with labels in
 * a fixed column, and maps the manager's codes to names and sentences. StatusText and ConfigText
 * build their blocks line by line through Line, with a small helper formatting each value; helpers
 * that name codes fall back to UNKNOWN for values they do not list. ErrorText maps error codes to
 * sentences, and StartTypeOf maps the other way, from a start word to a code. No function keeps
 * state, so they can be called in any order.
 */
#include "sc_text.h"

#include <cstdio>

#include "quarn/utf16_convert.h"

namespace qmachine::sc {
namespace {

// Eight spaces and a label padded to 19 columns put every colon in the same column: "STATE" is
// followed by 14 spaces before ": ". snprintf cuts short a line longer than 255 characters.
std::string Line(const char* label, const std::string& value) {
  char text[256];
  std::snprintf(text, sizeof(text), "        %-19s: %s\n", label, value.c_str());
  return text;
}

std::string Hex(DWORD value) {
  char text[16];
  // 0 shows as 0x0 and 1077 as 0x435.
  std::snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(value));
  return text;
}

std::string Number(DWORD value) { return std::to_string(value); }

std::string TypeText(DWORD type) {
  std::string words;
  // SERVICE_WIN32 is both process bits together, so it is tested first: 0x30 shows WIN32, 0x10
  // shows "10  WIN32_OWN_PROCESS", and a type with neither bit, such as 1, shows just "1  ".
  if ((type & SERVICE_WIN32) == SERVICE_WIN32) words = "WIN32";
  else if (type & SERVICE_WIN32_OWN_PROCESS) words = "WIN32_OWN_PROCESS";
  else if (type & SERVICE_WIN32_SHARE_PROCESS) words = "WIN32_SHARE_PROCESS";
  char text[64];
  std::snprintf(text, sizeof(text), "%lx  %s", static_cast<unsigned long>(type), words.c_str());
  return text;
}

const char* StateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
    default: return "UNKNOWN";
  }
}

// Always three words, each given in its positive or negative form: SERVICE_ACCEPT_STOP alone gives
// "(STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)".
std::string AcceptedText(DWORD accepted) {
  std::string text = "(";
  text += (accepted & SERVICE_ACCEPT_STOP) ? "STOPPABLE" : "NOT_STOPPABLE";
  text += (accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) ? ", PAUSABLE" : ", NOT_PAUSABLE";
  text += (accepted & SERVICE_ACCEPT_SHUTDOWN) ? ", ACCEPTS_SHUTDOWN" : ", IGNORES_SHUTDOWN";
  return text + ")";
}

const char* StartName(DWORD start) {
  switch (start) {
    case SERVICE_BOOT_START: return "BOOT_START";
    case SERVICE_SYSTEM_START: return "SYSTEM_START";
    case SERVICE_AUTO_START: return "AUTO_START";
    case SERVICE_DEMAND_START: return "DEMAND_START";
    case SERVICE_DISABLED: return "DISABLED";
    default: return "UNKNOWN";
  }
}

const char* ErrorControlName(DWORD error_control) {
  switch (error_control) {
    case SERVICE_ERROR_IGNORE: return "IGNORE";
    case SERVICE_ERROR_NORMAL: return "NORMAL";
    case SERVICE_ERROR_SEVERE: return "SEVERE";
    case SERVICE_ERROR_CRITICAL: return "CRITICAL";
    default: return "UNKNOWN";
  }
}

// A null string field shows as an empty value.
std::string Narrow(LPCWSTR text) { return text == nullptr ? "" : quarn::Utf16ToUtf8(text); }

}  // namespace

std::string StatusText(const std::string& name, const SERVICE_STATUS_PROCESS& status, bool with_process) {
  std::string text = "SERVICE_NAME: " + name + "\n";
  text += Line("TYPE", TypeText(status.dwServiceType));
  // A running service (4) shows as "4  RUNNING"; a state missing from StateName shows its number
  // and UNKNOWN.
  text += Line("STATE", Number(status.dwCurrentState) + "  " + StateName(status.dwCurrentState));
  // A stopped service shows no accepted-controls line.
  if (status.dwCurrentState != SERVICE_STOPPED)
    text += "                                " + AcceptedText(status.dwControlsAccepted) + "\n";
  // Exit codes appear in decimal and then hex, as in "1077  (0x435)".
  text += Line("WIN32_EXIT_CODE", Number(status.dwWin32ExitCode) + "  (" + Hex(status.dwWin32ExitCode) + ")");
  text += Line("SERVICE_EXIT_CODE",
               Number(status.dwServiceSpecificExitCode) + "  (" + Hex(status.dwServiceSpecificExitCode) + ")");
  text += Line("CHECKPOINT", Hex(status.dwCheckPoint));
  text += Line("WAIT_HINT", Hex(status.dwWaitHint));
  if (with_process) {
    text += Line("PID", Number(status.dwProcessId));
    // FLAGS always has an empty value.
    text += Line("FLAGS", "");
  }
  return text;
}

std::string ConfigText(const std::string& name, const QUERY_SERVICE_CONFIGW& config) {
  std::string text = "SERVICE_NAME: " + name + "\n";
  text += Line("TYPE", TypeText(config.dwServiceType));
  // Three spaces here against two in the STATE line; auto start shows as "2   AUTO_START".
  text += Line("START_TYPE", Number(config.dwStartType) + "   " + StartName(config.dwStartType));
  text += Line("ERROR_CONTROL", Number(config.dwErrorControl) + "   " + ErrorControlName(config.dwErrorControl));
  text += Line("BINARY_PATH_NAME", Narrow(config.lpBinaryPathName));
  text += Line("LOAD_ORDER_GROUP", Narrow(config.lpLoadOrderGroup));
  text += Line("TAG", Number(config.dwTagId));
  text += Line("DISPLAY_NAME", Narrow(config.lpDisplayName));
  text += Line("DEPENDENCIES", Narrow(config.lpDependencies));
  text += Line("SERVICE_START_NAME", Narrow(config.lpServiceStartName));
  return text;
}

std::string ErrorText(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_INVALID_SERVICE_CONTROL: return "The requested control is not valid for this service.";
    case ERROR_SERVICE_REQUEST_TIMEOUT:
      return "The service did not respond to the start or control request in a timely fashion.";
    case ERROR_SERVICE_ALREADY_RUNNING: return "An instance of the service is already running.";
    case ERROR_SERVICE_DISABLED:
      return "The service cannot be started, either because it is disabled or because it has no enabled devices "
             "associated with it.";
    case ERROR_SERVICE_DOES_NOT_EXIST: return "The specified service does not exist as an installed service.";
    case ERROR_SERVICE_CANNOT_ACCEPT_CTRL: return "The service cannot accept control messages at this time.";
    case ERROR_SERVICE_NOT_ACTIVE: return "The service has not been started.";
    case ERROR_FAILED_SERVICE_CONTROLLER_CONNECT:
      return "The service process could not connect to the service controller.";
    case ERROR_SERVICE_MARKED_FOR_DELETE: return "The specified service has been marked for deletion.";
    case ERROR_SERVICE_EXISTS: return "The specified service already exists.";
    // A code without a sentence is named by its number: "The call failed with error 1234."
    default: return "The call failed with error " + std::to_string(error) + ".";
  }
}

DWORD StartTypeOf(const std::string& word) {
  // Only these exact lower-case words match; "Auto" gives SERVICE_NO_CHANGE, which ChangeStart
  // takes as a bad word.
  if (word == "auto") return SERVICE_AUTO_START;
  if (word == "demand") return SERVICE_DEMAND_START;
  if (word == "disabled") return SERVICE_DISABLED;
  return SERVICE_NO_CHANGE;
}

}  // namespace qmachine::sc
