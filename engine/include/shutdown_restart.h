// The shutdown or restart a run asks for at its end.
#pragma once

#include <windows.h>

#include "boot_request.h"

// Enables SeShutdownPrivilege and asks Windows for a shutdown (mode 1) or a
// restart (any other mode): forced (force 1, the console's and the file
// window's form) or one that applications may still veto (force 0, the main
// window's form). 0 when Windows accepted; -1 when the token does not open,
// the privilege is not granted or ExitWindowsEx fails.
INT32 ShutdownOrRestart(INT32 mode, INT32 force = 1);
