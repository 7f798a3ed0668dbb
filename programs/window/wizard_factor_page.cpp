/*
 * Builds the idle-factor page: a label, a list of load percentages followed by a "%" sign, and a
 * hint. It also moves the chosen factor in and out as text.
 */
#include "wizard_factor_page.h"

#include <wx/choice.h>
#include <wx/stattext.h>

#include "dialog_units.h"
#include "schedule_lists.h"
#include "wizard_controls.h"

CIdleFactorDialog::CIdleFactorDialog(wxWindow* mainWindow) : WizardPage(mainWindow, 172, 1011, "Next >") {
  auto* label = new wxStaticText(
      this, wxID_ANY,
      wxString::FromUTF8("The computer counts as idle while the average processor load stays below"),
      DluPoint(20, 24));
  factor_ = new wxChoice(this, kIdIdleFactor, RightOf(label));
  // The list is built only once, here. Load only selects, so a stored factor that matches no item
  // leaves the selection unchanged.
  FillChoice(factor_, NumberItems(1, 20));
  new wxStaticText(this, wxID_ANY, "%", RightOf(factor_));
  new wxStaticText(this, wxID_ANY, wxString::FromUTF8("5 or 10 percent usually work well."), DluPoint(20, 44));
  // The page's start: with no item shown, "10".
  if (factor_->GetSelection() == wxNOT_FOUND) factor_->SetSelection(9);
}

void CIdleFactorDialog::Load(const std::u16string& factor) {
  if (!factor.empty()) SelectItemStartingWith(factor_, factor);
}

std::u16string CIdleFactorDialog::Factor() const { return ChoiceText(factor_); }
