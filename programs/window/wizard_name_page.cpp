/*
 * Builds the last wizard page, whose button reads Finish, with one text field for the schedule's
 * name.
 */
#include "wizard_name_page.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_units.h"
#include "wx_text.h"

SchDleName::SchDleName(wxWindow* mainWindow) : WizardPage(mainWindow, 166, 1011, "Finish") {
  new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Name of the schedule:"), DluPoint(20, 24));
  name_ = new wxTextCtrl(this, kIdScheduleName, wxString(), DluPoint(20, 38), DluSize(250, 12));
  name_->SetMaxLength(1024);
}

// substr caps the result even when SetName put in a longer text. The length limit on the control
// applies only to typing.
std::u16string SchDleName::Name() const { return FromWx(name_->GetValue()).substr(0, 1024); }

void SchDleName::SetName(const std::u16string& name) { name_->ChangeValue(ToWx(name)); }
