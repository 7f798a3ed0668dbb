// The file window's command line: the console's vocabulary, but "-exf" as
// the first word opens the exclusion list for editing and closes the window,
// and "-?" shows the usage in a message box and ends the run.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "defrag_job.h"
#include "pattern_list.h"

// Parses words (words[0] is the program's name) into the fully initialised
// job, appending each path behind pathList's last node. Answers as the
// console's parser does: 1 when a path was appended, 0 for misuse or no path;
// "-?" and "-exf" set the job's stop flag (1 and -1), after which the worker
// runs nothing.
INT32 ParseCommandLine(const std::vector<std::u16string>& words, PatternList* pathList, DefragJob* job);

// Shows the usage box (no owner, caption "Quarn Defrag", OK, no icon).
void ShowUsage();
