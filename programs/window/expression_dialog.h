// CExcludeAddDialog: the small dialog in which the user types an entry for
// the exclusion or the deletion list (a path or a wildcard expression).
#pragma once

#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

class CExcludeAddDialog : public wxDialog {
 public:
  explicit CExcludeAddDialog(wxWindow* parent);

  // The typed text after OK; empty after Cancel.
  std::u16string text;

 private:
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);

  wxTextCtrl* edit_;
};

// The dialog's control ids, for tests that fill it in.
inline constexpr int kIdExpressionDialog = 168;
inline constexpr int kIdExpressionEdit = 1066;
