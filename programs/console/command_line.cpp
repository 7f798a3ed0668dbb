#include <cstdio>
#include <cstdlib>

#include "command_line_options.h"
#include "console_program.h"

namespace {

// "-?": the usage between its blank lines and the prompt, then a key press;
// the program ends here with exit code 0 and without its teardown.
INT32 ShowUsageAndExit(DefragJob*) {
  printf_s("\n\n");
  PrintUsage();
  printf_s("\n\nPress any key to continue...");
  std::fflush(stdout);
  _getch();
  std::exit(0);
}

}  // namespace

INT32 ParseCommandLine(PatternList* pathList, DefragJob* job) {
  static const CommandLineDialect kConsoleDialect = {ShowUsageAndExit, nullptr};
  return ParseCommandLineWith(pathList, job, &kConsoleDialect);
}
