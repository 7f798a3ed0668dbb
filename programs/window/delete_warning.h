// CWarnDeleteFilesDialog: before anything runs that deletes files, the
// deletion list is shown and the user confirms.
#pragma once

#include <wx/dialog.h>

class wxListBox;

class CWarnDeleteFilesDialog : public wxDialog {
 public:
  explicit CWarnDeleteFilesDialog(wxWindow* parent);
  // Entries shown (the non-blank lines of delete.txt).
  unsigned EntryCount() const;

 private:
  wxListBox* list_;
};

// IDOK at once when the deletion list has no entry to show; else the
// dialog's answer: IDOK for Yes, IDCANCEL for No (the default button).
int ShowDeleteWarning(wxWindow* parent);
