// CQuarnDefragApp: the program's start-up: the pre-run check and its
// messages, the shared state, then one modal main window.
#pragma once

#include <wx/app.h>

class CQuarnDefragApp : public wxApp {
 public:
  bool OnInit() override;
};

// Makes what the window and the worker share (cells, canvas with the skin's
// tiles). Call once before the main window exists.
void CreateRunState();

// The pre-run check at start: codes 4, 3 and 6 show their message and
// answer false (the program ends with code 0); every other answer, true.
bool StartUpCheck();

// Asks for SeBackupPrivilege; a failure is ignored.
void EnableBackupPrivilege();

// What start-up does before the main window exists: the skin, the pre-run
// check, the backup privilege and the shared state. Answers false when the
// check's message was shown and the program ends.
bool StartUpBeforeWindow();
