// QuarnDC as a real process: the words it is given, what it prints and how
// it ends.
#pragma once

#include <string>
#include <vector>

namespace quarn_test {

struct ConsoleOutcome {
  std::string output;  // what QuarnDC printed on its standard output
  std::string errors;  // what it printed on its standard error (the layer's messages)
  int exitCode = -1;   // -1 when it did not exit by itself (a crash)
};

// Runs the built QuarnDC with the words on the current machine, input from
// /dev/null, its standard error kept apart.
// setup, when given, is shell text run first in QuarnDC's shell (a ulimit
// and a trap, say).
ConsoleOutcome RunQuarnDc(const std::vector<std::string>& words, const std::string& setup = "");

}  // namespace quarn_test
