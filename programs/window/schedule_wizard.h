// ScheduleWizard: the five pages that create a new schedule or change one,
// shown one at a time over the main window's tab control, which stays
// disabled (and the Scheduler page hidden) while the wizard is open.
#pragma once

#include "wx_platform.h"

#include <array>
#include <string>

#include <wx/weakref.h>
#include <wx/window.h>

class CAutoDDialog;
class CIdleFactorDialog;
class SchDleABD;
class SchDleAD;
class SchDleCh;
class SchDleName;
class WizardPage;

class ScheduleWizard {
 public:
  // Creates the pages on the main window (hidden). tabs is the main
  // window's tab control; page is the Scheduler page that started it.
  ScheduleWizard(wxWindow* mainWindow, wxWindow* tabs, CAutoDDialog* page);
  ~ScheduleWizard();
  ScheduleWizard(const ScheduleWizard&) = delete;
  ScheduleWizard& operator=(const ScheduleWizard&) = delete;

  // A new schedule: the type page first.
  void StartNew();
  // Changes the schedule of the list's row: its options page first.
  void StartChange(long row);

  // Places the pages at 20, 45 of the main window, width by height.
  void Place(int width, int height);

  SchDleCh* typePage() const { return type_; }
  SchDleAD* automaticPage() const { return automatic_; }
  SchDleABD* bootPage() const { return boot_; }
  CIdleFactorDialog* factorPage() const { return factor_; }
  SchDleName* namePage() const { return name_; }
  // The page on show.
  WizardPage* shownPage() const { return shown_; }
  bool changing() const { return changing_; }

 private:
  void Show(WizardPage* page);
  void OnTypeNext();
  void OnAutomaticNext();
  void ShowNamePage();
  void OnFinish();
  // Hides the pages, enables the tabs and shows the Scheduler page again;
  // the wizard is deleted once the current event is done.
  void Close();

  wxWindow* mainWindow_;
  wxWindow* tabs_;
  CAutoDDialog* page_;
  SchDleCh* type_;
  SchDleAD* automatic_;
  SchDleABD* boot_;
  CIdleFactorDialog* factor_;
  SchDleName* name_;
  std::array<wxWeakRef<wxWindow>, 5> pages_;
  WizardPage* shown_ = nullptr;
  bool changing_ = false;
  std::u16string rememberedName_;
};
