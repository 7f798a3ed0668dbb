// CResizeInfoDialog: the notice after a request that resizing the main
// window resets the cluster map, until the user asks not to see it again.
#pragma once

#include <wx/dialog.h>

class wxCheckBox;

class CResizeInfoDialog : public wxDialog {
 public:
  explicit CResizeInfoDialog(wxWindow* parent);

 private:
  void OnOK(wxCommandEvent& event);
  wxCheckBox* dontShow_;
};

// Shows the notice modally; OK with the box ticked stores ResizeInfo "0".
void ShowResizeNotice(wxWindow* parent);
