/*
 * Builds the first wizard page, with two radio buttons for the kind of schedule, and lets the
 * wizard read or set which one is on.
 */
#include "wizard_type_page.h"

#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "dialog_units.h"

SchDleCh::SchDleCh(wxWindow* mainWindow) : WizardPage(mainWindow, 163, 1011, "Next >") {
  new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Which kind of schedule do you want to set up?"),
                   DluPoint(20, 20));
  automatic_ = new wxRadioButton(this, kIdKindAutomatic,
                                 wxString::FromUTF8("Automatic defragmentation while Windows runs"),
                                 DluPoint(30, 40), wxDefaultSize, wxRB_GROUP);
  bootTime_ = new wxRadioButton(this, kIdKindBootTime,
                                wxString::FromUTF8("Boot-time defragmentation before Windows starts"),
                                DluPoint(30, 56));
}

bool SchDleCh::AutomaticChosen() const { return automatic_->GetValue(); }

// Setting one button of the group turns the other off, so a single call switches the choice either
// way.
void SchDleCh::ChooseAutomatic(bool automatic) {
  if (automatic) automatic_->SetValue(true);
  else bootTime_->SetValue(true);
}
