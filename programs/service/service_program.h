// QuarnDefragS's two roles: started by the manager, the service; started
// with a switch, a silent tool that installs, removes, starts or stops it.
#pragma once

#include <windows.h>

// "-u" removes, "-i" installs, "-k" stops, "-r" starts the service (the first
// argument, letters compared without case); anything else runs the
// dispatcher, which fails outside the manager. Always answers 0.
int ServiceProgramMain(int argc, char** argv);

// Installs the service: own process, disabled, LocalSystem, the program's
// own path in quotes as its command line. Failures are silent.
void InstallService();
// Removes the service. Failures are silent.
void RemoveService();
// 1 when the start request succeeded, else 0.
INT32 StartInstalledService();
// 1 when the stop control was accepted, else 0.
INT32 StopInstalledService();
