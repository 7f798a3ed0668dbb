// CDeleteFilesDialog: the editor of the deletion list delete.txt, opened from
// the Additional operations page: add a file, add an expression, remove
// entries; each change is written to the file at once.
#pragma once

#include <memory>

#include <wx/dialog.h>

#include "list_box_file.h"

class wxListBox;

class CDeleteFilesDialog : public wxDialog {
 public:
  explicit CDeleteFilesDialog(wxWindow* parent);

 private:
  void OnAddFile(wxCommandEvent& event);
  void OnAddExpression(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  void OnClose(wxCommandEvent& event);

  wxListBox* list_;
  std::unique_ptr<ListBoxFile> file_;
};

// The dialog's ids, for tests that drive it.
inline constexpr int kIdDeleteFilesDialog = 170;
inline constexpr int kIdDeleteList = 1076;
inline constexpr int kIdDeleteAddFile = 1077;
inline constexpr int kIdDeleteAddExpression = 1078;
inline constexpr int kIdDeleteRemove = 1079;
