/*
 * Shows the entries of the deletion list and asks whether to go on before anything deletes files.
 * The list file is read while the dialog is built, so EntryCount can be asked before the dialog is
 * shown. ShowDeleteWarning uses that count to skip the question when there is nothing to show, and
 * turns the dialog's answer into IDOK or IDCANCEL.
 */
#include "delete_warning.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dialog_keys.h"
#include "list_entries.h"
#include "message_box.h"
#include "registry_names.h"
#include "wx_text.h"

CWarnDeleteFilesDialog::CWarnDeleteFilesDialog(wxWindow* parent)
    : wxDialog(parent, 171, wxString::FromUTF8("Quarn Defrag")) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  list_ = new wxListBox(this, 1076, wxDefaultPosition, wxSize(420, 160), 0, nullptr,
                        wxLB_SORT | wxLB_EXTENDED | wxLB_ALWAYS_SB);
  // Blank lines are dropped, so a file holding only blank lines counts as empty and asks nothing.
  for (const std::u16string& entry : ShownEntries(ReadListEntries(kDeleteListFile)))
    list_->Append(ToWx(entry));
  sizer->Add(list_, 1, wxEXPAND | wxALL, 8);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              wxString::FromUTF8("The files matching these entries will be deleted. Continue?")),
             0, wxLEFT | wxRIGHT, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* yes = new wxButton(this, wxID_OK, wxString::FromUTF8("Yes"));
  auto* no = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("No"));
  buttons->Add(yes, 0, wxALL, 4);
  buttons->Add(no, 0, wxALL, 4);
  no->SetDefault();
  sizer->Add(buttons, 0, wxALIGN_CENTER | wxALL, 4);
  SetSizerAndFit(sizer);
  // Enter is No even while the list has the focus.
  UseDialogKeys(this);
}

unsigned CWarnDeleteFilesDialog::EntryCount() const { return list_->GetCount(); }

int ShowDeleteWarning(wxWindow* parent) {
  CWarnDeleteFilesDialog dialog(parent);
  if (dialog.EntryCount() == 0) return IDOK;
  return dialog.ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}
