/*
 * Starts QuarnDC through a shell, reading its standard output from a pipe and its standard error
 * from a scratch file, and reports both with the exit code.
 */
#include "console_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "command_run.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace quarn_test {

ConsoleOutcome RunQuarnDc(const std::vector<std::string>& words, const std::string& setup) {
  const TempDir scratch("quarndc-run");
  const std::filesystem::path errors = scratch.path() / "stderr";
  std::string command = setup.empty() ? "" : setup + "; ";
  // exec replaces the shell with QuarnDC, so limits or traps from setup apply to it and the status
  // pclose returns is QuarnDC's own.
  command += "exec " + ShellQuoted(BuiltProgram("programs/console/QuarnDC").string());
  for (const std::string& word : words) command += " " + ShellQuoted(word);
  // Standard error goes to the scratch file, so the pipe carries standard output alone.
  command += " </dev/null 2>" + ShellQuoted(errors.string());
  ConsoleOutcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after pclose, once QuarnDC has ended and the file is complete.
  run.errors = ReadWholeFile(errors);
  return run;
}

}  // namespace quarn_test
