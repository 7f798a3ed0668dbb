// The keys of a Windows dialog for a wxDialog: Enter presses the default
// button wherever the focus is (a check box or list does not take it), and
// Esc and the close box both send the cancel command, as Windows sends
// IDCANCEL for both.
#pragma once

class wxDialog;

// Binds the keys and the close box to dialog. The cancel command is a
// wxEVT_BUTTON of wxID_CANCEL: the dialog's own handler of that id runs,
// or, without one, the dialog ends with wxID_CANCEL.
void UseDialogKeys(wxDialog* dialog);
