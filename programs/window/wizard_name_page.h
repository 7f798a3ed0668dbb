// SchDleName: the wizard's last page: the schedule's name and Finish.
#pragma once

#include <string>

#include "wizard_page.h"

class wxTextCtrl;

inline constexpr int kIdScheduleName = 1059;

class SchDleName : public WizardPage {
 public:
  explicit SchDleName(wxWindow* mainWindow);

  // At most 1024 characters, as typed.
  std::u16string Name() const;
  void SetName(const std::u16string& name);

 private:
  wxTextCtrl* name_;
};
