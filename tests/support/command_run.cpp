/*
 * Runs shell lines through popen, collecting the combined output and the exit code, and quotes
 * words so the shell passes them on unchanged.
 */
#include "command_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace quarn_test {

std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  // Each quote ends the quoted run, adds an escaped quote and reopens, so it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandOutcome RunCommandLine(const std::string& line) {
  CommandOutcome outcome;
  FILE* pipe = popen((line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) outcome.output.append(buffer, got);
  const int status = pclose(pipe);
  // A shell ended by a signal reports -1 instead of an exit code.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace quarn_test
