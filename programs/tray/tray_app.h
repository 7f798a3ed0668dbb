// CQuarnADTApp: the tray program's start-up: its hidden window, registered
// so that the main window program can close it with WM_CLOSE, until it ends.
#pragma once

#include <wx/app.h>

class CQuarnADTApp : public wxApp {
 public:
  // Always false: the program ends when its window has ended.
  bool OnInit() override;
};
