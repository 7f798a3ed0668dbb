// FileDefragWorker: the file window's one worker. It parses the command
// line, then either hands a boot-time request to BootExecute and asks for
// the restart (the window never shows), or shows the window and runs the
// engine on each path through the engine's per-path loop. It reaches the
// window only through the window channel.
#pragma once

#include <string>
#include <vector>

// Runs the whole request of the command words (words[0] is the program's
// name). Failures are shown in message boxes without an owner; the window
// is closed afterwards, except after a run of every path, when it offers
// the report.
void FileDefragWorker(const std::vector<std::u16string>& words);
