/*
 * A modal notice with one text, a do-not-show-again box and an OK button; only OK with the box
 * ticked writes the ResizeInfo setting, as "0".
 */
#include "resize_notice.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dialog_keys.h"
#include "registry_names.h"
#include "settings.h"

CResizeInfoDialog::CResizeInfoDialog(wxWindow* parent)
    : wxDialog(parent, 174, wxString::FromUTF8("Quarn Defrag")) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              wxString::FromUTF8("Resizing the main window resets the cluster map, "
                                                 "to save memory and processor time.")),
             0, wxALL, 10);
  dontShow_ = new wxCheckBox(this, 1080, wxString::FromUTF8("Do not show this notice again"));
  sizer->Add(dontShow_, 0, wxLEFT | wxRIGHT, 10);
  auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8("OK"));
  ok->SetDefault();
  sizer->Add(ok, 0, wxALIGN_CENTER | wxALL, 10);
  // SetSizerAndFit sizes the dialog to the text, box and button with their 10-pixel borders.
  SetSizerAndFit(sizer);
  // Enter is OK wherever the focus is; Esc and the close box end the notice
  // without storing the box.
  UseDialogKeys(this);
  Bind(wxEVT_BUTTON, &CResizeInfoDialog::OnOK, this, wxID_OK);
}

void CResizeInfoDialog::OnOK(wxCommandEvent&) {
  // An unticked box writes nothing, so any stored value stays as it is.
  if (dontShow_->GetValue()) WriteSetting(kSubkeyNone, kValueResizeInfo, u"0");
  EndModal(wxID_OK);
}

// The dialog lives on the stack: ShowModal returns after EndModal, and the dialog is destroyed
// when this function returns.
void ShowResizeNotice(wxWindow* parent) {
  CResizeInfoDialog dialog(parent);
  dialog.ShowModal();
}
