// QuarnDC as a real process: the words it is given, what it prints and how
// it ends.
#pragma once

#include <string>
#include <vector>

namespace quarn_test {

struct ConsoleOutcome {
  std::string output;  // what QuarnDC printed on its standard output
  int exitCode = -1;   // -1 when it did not exit by itself (a crash)
};

// What the pre-run check prints when another defragmenter runs.
inline constexpr char kDefragmenterBusy[] = "\nDefrag is already running.\n";

// Runs the built QuarnDC with the words on the current machine, input from
// /dev/null and its standard error dropped. A run refused because another
// defragmenter is running (another test's QuarnDC, on this host) is
// repeated, every half second for up to two minutes.
ConsoleOutcome RunQuarnDc(const std::vector<std::string>& words);

}  // namespace quarn_test
