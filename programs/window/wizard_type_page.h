// SchDleCh: the wizard's first page: an automatic or a boot-time schedule.
#pragma once

#include "wizard_page.h"

class wxRadioButton;

inline constexpr int kIdKindAutomatic = 1057;
inline constexpr int kIdKindBootTime = 1058;

class SchDleCh : public WizardPage {
 public:
  explicit SchDleCh(wxWindow* mainWindow);

  bool AutomaticChosen() const;
  void ChooseAutomatic(bool automatic);

 private:
  wxRadioButton* automatic_;
  wxRadioButton* bootTime_;
};
