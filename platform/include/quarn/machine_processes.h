// The processes of a machine. A machine is a world of its own: its process
// snapshots list the processes started in it, not the host's. It keeps them
// in a list of its own, one entry per process in run/processes/ (a symbolic
// link named by the process id whose target is its start time, which tells a
// process from a later one that got the same id), so that listing them costs
// what the machine holds.
//
// A process joins the machine named by its environment when it starts (every
// program linked with the platform does), and the platform's starters join
// the programs they start right away. A program not linked with the platform
// is in the machine only when its starter joins it.
#pragma once

#include <sys/types.h>

#include <vector>

namespace quarn {

// Adds process pid to the list of the machine this process names now
// (MachineDir()); nothing when that is no machine folder or the process has
// ended. Leaves errno alone.
void JoinMachine(pid_t pid);

// The living processes of this process's machine in ascending order, this
// process always among them. Entries of processes that ended are removed.
std::vector<pid_t> MachineProcesses();

}  // namespace quarn
