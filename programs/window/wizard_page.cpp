/*
 * Implements the base panel of the wizard pages. It starts hidden, frames its content in a group
 * box, and routes Next and Cancel to the callbacks the wizard sets. It also repositions the group
 * box and both buttons on every resize.
 */
#include "wizard_page.h"

#include <wx/button.h>
#include <wx/statbox.h>

#include "screen_scaler.h"
#include "wx_text.h"

WizardPage::WizardPage(wxWindow* mainWindow, int dialogId, int groupId, const char* nextLabel)
    : wxPanel(mainWindow, dialogId) {
  Hide();
  // The page lies over the tab control: it paints its own background.
  SetBackgroundColour(mainWindow->GetBackgroundColour());
  group_ = new wxStaticBox(this, groupId, wxString());
  nextButton_ = new wxButton(this, kIdWizardNext, wxString::FromUTF8(nextLabel));
  cancelButton_ = new wxButton(this, kIdWizardCancel, wxString::FromUTF8("Cancel"));
  // A button press does nothing while no callback is set.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (next_) next_(); }, kIdWizardNext);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (cancel_) cancel_(); }, kIdWizardCancel);
  Bind(wxEVT_SIZE, &WizardPage::OnSize, this);
}

void WizardPage::SetGroupCaption(const std::u16string& caption) { group_->SetLabel(ToWx(caption)); }

wxPoint WizardPage::RightOf(wxWindow* control, int gap) {
  return wxPoint(control->GetPosition().x + control->GetSize().x + scaleX(gap), control->GetPosition().y);
}

void WizardPage::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  group_->SetSize(scaleX(10), scaleY(10), size.x - scaleX(20), size.y - scaleY(20));
  const int width = scaleX(90), gap = scaleX(20);
  // Example at a scale of 1: a client width of 400 gives left = (400 - 180 - 20) / 2 = 100. Next
  // then spans 100 to 190 and Cancel 210 to 300, with both 50 units above the bottom.
  const int left = (size.x - 2 * width - gap) / 2;
  const int top = size.y - scaleY(50);
  nextButton_->SetSize(left, top, width, -1);
  cancelButton_->SetSize(left + width + gap, top, width, -1);
  event.Skip();
}
