// What qmachine sc prints: status and configuration blocks and the texts of
// the manager's error codes, laid out as sc.exe lays them out.
#pragma once

#include <string>

#include "windows.h"

namespace qmachine::sc {

// The block of `sc query` (with_process adds the PID and FLAGS lines, as
// `sc start` prints them).
std::string StatusText(const std::string& name, const SERVICE_STATUS_PROCESS& status, bool with_process);

// The block of `sc qc`.
std::string ConfigText(const std::string& name, const QUERY_SERVICE_CONFIGW& config);

// The sentence for an error code of the manager's calls.
std::string ErrorText(DWORD error);

// auto, demand or disabled as a start type; SERVICE_NO_CHANGE for another word.
DWORD StartTypeOf(const std::string& word);

}  // namespace qmachine::sc
