// A shell command line run by a test: what it printed, its standard error
// joined to its output, and how it ended.
#pragma once

#include <string>

namespace quarn_test {

struct CommandOutcome {
  int exit_code = -1;  // -1 when it did not exit by itself or could not be started
  std::string output;  // standard output and standard error together
};

// The word quoted for the shell: between single quotes, each of its own
// single quotes written as '\''.
std::string ShellQuoted(const std::string& word);

// Runs the line with /bin/sh, "2>&1" added at its end; the line brings its
// own other redirections (an input of /dev/null, say).
CommandOutcome RunCommandLine(const std::string& line);

}  // namespace quarn_test
