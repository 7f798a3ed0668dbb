// The BootExecute phase of qmachine boot: the Session Manager's BootExecute
// entries, run one after the other before anything else of the machine
// starts.
#pragma once

#include <string>
#include <vector>

namespace qmachine {

// How the phase ended.
enum class BootExecuteOutcome {
  completed,  // every entry ran; the start of Windows goes on
  halted,     // an entry recorded an accepted halt or power-off
  restarted,  // an entry recorded an accepted restart
  failed,     // the phase could not run (the reason was printed)
};

// The words of one BootExecute entry, split as the Session Manager hands them
// over: at every run of blanks and control characters. "autocheck
// QuarnDefragBT -s1 C:" gives "autocheck", "QuarnDefragBT", "-s1", "C:".
std::vector<std::string> SplitBootExecuteEntry(const std::string& entry);

// Runs the machine's BootExecute list: each "autocheck" entry's program with
// its words (the program's name first), on this terminal, waiting for each;
// "autochk" checks the drives it names ("*": all; "C:" or the NT name
// "\??\C:" that the request writers use, after the switches /p or /r) with
// the volume checker, read-only. Keys for the programs come from the keyboards of
// machine.ini, or else from this terminal in raw mode when it is one. The
// phase stops after an entry that recorded an accepted halt or restart.
BootExecuteOutcome RunBootExecutePhase();

}  // namespace qmachine
