// The machine's log: records of what the programs asked of the machine that
// must never be done to the Linux host (restarts, shutdowns, keep-awake).
//
// Each log is a text file log/<name>.log in the machine folder, one line per
// call, appended in one write so that lines of several processes never mix:
//
//   <UTC time> <call> <key>=<value> <key>=<value> ...
//   2026-12-15T12:04:05.123Z ExitWindowsEx flags=0x00000006 names=EWX_REBOOT|EWX_FORCE
//       reason=0x00000000 result=accepted pid=4242 tid=4242 program=QuarnDC
//
// (one line in the file). Every record ends with pid, tid and program (the
// executable's file name). Values hold no blanks: '%', blanks and line breaks
// are written as %25, %20, %0A and %0D.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quarn {

using LogFields = std::vector<std::pair<std::string, std::string>>;

struct MachineLogRecord {
  std::string time;  // as written, UTC
  std::string call;
  LogFields fields;  // in the order written, values decoded

  // The value of a field, or "" when the record has none.
  std::string Field(const std::string& key) const;
};

// Appends one record to log/<log>.log of the current machine, creating log/
// when the machine folder exists. Answers false, with the reason on stderr,
// when the machine folder is missing (last error ERROR_PATH_NOT_FOUND) or the
// file cannot be written (ERROR_WRITE_FAULT).
bool WriteMachineLog(const std::string& log, const std::string& call, const LogFields& fields);

// Every record of log/<log>.log of the current machine, oldest first; empty
// when there is no such log. Lines that are not records are skipped.
std::vector<MachineLogRecord> ReadMachineLog(const std::string& log);

}  // namespace quarn
