// CIdleFactorDialog: the processor load below which the computer counts as
// idle, for an idle-time schedule.
#pragma once

#include <string>

#include "wizard_page.h"

class wxChoice;

inline constexpr int kIdIdleFactor = 1081;

class CIdleFactorDialog : public WizardPage {
 public:
  // The list holds "01" to "20"; "10" is selected.
  explicit CIdleFactorDialog(wxWindow* mainWindow);

  // Selects the item the stored Factor begins with; empty keeps the item.
  void Load(const std::u16string& factor);
  std::u16string Factor() const;

 private:
  wxChoice* factor_;
};
