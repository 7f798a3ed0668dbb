// The BootExecute phase of a machine's start: the programs qmachine boot
// runs from the Session Manager's BootExecute list, before any service,
// which Windows runs as the system with nothing else started. Such a
// program holds every privilege, may move what is locked once Windows runs
// (the MFT, the paging and hibernation files, the hives), and loads the
// SOFTWARE hive itself with NtInitializeRegistry.
//
// qmachine boot opens the phase by writing a fresh random token into
// run/boot-execute.token and hands it to each program it starts in the
// variable QUARN_BOOT_EXECUTE_TOKEN; it closes the phase by removing the
// file before the services start. A process belongs to the phase while its
// variable matches the file, so that a program started later, even with a
// copied environment, does not.
#pragma once

#include <string>

namespace quarn {

inline constexpr char kBootExecuteTokenVariable[] = "QUARN_BOOT_EXECUTE_TOKEN";

// True when this process was started in the machine's open BootExecute phase.
bool IsBootExecuteProcess();

// Opens the phase: a new token in run/boot-execute.token (run/ created when
// missing); false with a message naming the file in *error.
bool OpenBootExecutePhase(std::string* token, std::string* error);

// Closes the phase (removes the token file); nothing when it is not open.
void CloseBootExecutePhase();

}  // namespace quarn
