/*
 * Builds the dialog in which a list entry is typed, and leaves the result in the public text field
 * for the caller to read after ShowModal returns: the typed text after OK, an empty text after
 * Cancel.
 */
#include "expression_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_keys.h"
#include "wx_text.h"

CExcludeAddDialog::CExcludeAddDialog(wxWindow* parent)
    : wxDialog(parent, kIdExpressionDialog, wxString::FromUTF8("Quarn Defrag")) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              wxString::FromUTF8("Path or expression (for example C:\\Temp\\*.tmp):")),
             0, wxALL, 8);
  edit_ = new wxTextCtrl(this, kIdExpressionEdit, wxString(), wxDefaultPosition, wxSize(380, -1));
  sizer->Add(edit_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8("OK"));
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("Cancel")), 0, wxALL, 4);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizerAndFit(sizer);
  // Focus starts in the edit box so typing can begin at once, and since OK is the default button,
  // Enter accepts.
  edit_->SetFocus();
  UseDialogKeys(this);
  Bind(wxEVT_BUTTON, &CExcludeAddDialog::OnOK, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CExcludeAddDialog::OnCancel, this, wxID_CANCEL);
}

void CExcludeAddDialog::OnOK(wxCommandEvent&) {
  text = FromWx(edit_->GetValue());
  EndModal(wxID_OK);
}

void CExcludeAddDialog::OnCancel(wxCommandEvent&) {
  // The empty text makes ListBoxFile::AddText, called with a false confirmation, return without
  // adding anything and without a message.
  text.clear();
  EndModal(wxID_CANCEL);
}
