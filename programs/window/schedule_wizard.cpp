/*
 * Drives the five pages that create or change a schedule: each page's Next callback picks the next
 * page, Show keeps one page visible, and the name page's Next saves the draft and updates the
 * Scheduler page's list. While it is open, the tab control is disabled and the Scheduler page's
 * controls are hidden; Close undoes both and hands the wizard to the Scheduler page for deferred
 * deletion. changing_ and rememberedName_ carry the old name of a changed schedule from
 * StartChange through ShowNamePage to OnFinish.
 */
#include "schedule_wizard.h"

#include "clock_setting.h"
#include "engine_strings.h"
#include "message_box.h"
#include "schedule_key.h"
#include "schedule_names.h"
#include "schedule_record.h"
#include "schedule_save.h"
#include "scheduler_page.h"
#include "wizard_auto_page.h"
#include "wizard_boot_page.h"
#include "wizard_factor_page.h"
#include "wizard_name_page.h"
#include "wizard_type_page.h"
#include "wizard_controls.h"
#include "wx_text.h"

#include <wx/listctrl.h>
#include <wx/window.h>

ScheduleWizard::ScheduleWizard(wxWindow* mainWindow, wxWindow* tabs, CAutoDDialog* page)
    : mainWindow_(mainWindow), tabs_(tabs), page_(page) {
  // Read once here and given to the automatic page for its time fields.
  const bool twelveHour = LocaleUsesTwelveHourClock();
  // The pages are made on the main window, not on the tab control, so disabling the tabs does not
  // disable them.
  type_ = new SchDleCh(mainWindow);
  automatic_ = new SchDleAD(mainWindow, twelveHour);
  boot_ = new SchDleABD(mainWindow);
  factor_ = new CIdleFactorDialog(mainWindow);
  name_ = new SchDleName(mainWindow);
  type_->OnNextDo([this] { OnTypeNext(); });
  automatic_->OnNextDo([this] { OnAutomaticNext(); });
  boot_->OnNextDo([this] { ShowNamePage(); });
  factor_->OnNextDo([this] { ShowNamePage(); });
  name_->OnNextDo([this] { OnFinish(); });
  // Weak references let the destructor skip pages the main window has already destroyed.
  pages_ = {type_, automatic_, boot_, factor_, name_};
  // Cancel on any page closes the wizard without saving.
  for (WizardPage* each : {static_cast<WizardPage*>(type_), static_cast<WizardPage*>(automatic_),
                           static_cast<WizardPage*>(boot_), static_cast<WizardPage*>(factor_),
                           static_cast<WizardPage*>(name_)})
    each->OnCancelDo([this] { Close(); });
  const wxSize area = tabs->GetClientSize();
  // The pages leave a margin of 20 and 45 inside the tab control's client area; a 600 by 400 area
  // gives pages of 580 by 355 at (20, 45).
  Place(area.x - 20, area.y - 45);
}

ScheduleWizard::~ScheduleWizard() {
  // When the main window closes with the wizard open, it may have destroyed
  // some pages already.
  for (wxWeakRef<wxWindow>& page : pages_)
    if (page) page->Destroy();
}

void ScheduleWizard::Place(int width, int height) {
  for (wxWindow* each : {static_cast<wxWindow*>(type_), static_cast<wxWindow*>(automatic_),
                         static_cast<wxWindow*>(boot_), static_cast<wxWindow*>(factor_),
                         static_cast<wxWindow*>(name_)})
    each->SetSize(20, 45, width, height);
}

void ScheduleWizard::Show(WizardPage* page) {
  // The previous page is hidden first, so one page stays visible; Raise puts the new one above the
  // tab control it overlaps.
  if (shown_ != nullptr) shown_->Hide();
  shown_ = page;
  page->Show();
  page->Raise();
}

void ScheduleWizard::StartNew() {
  // A new schedule starts with the automatic type chosen.
  type_->ChooseAutomatic(true);
  Show(type_);
  // The tabs stay disabled until Close enables them again.
  tabs_->Disable();
  page_->ShowContent(false);
}

void ScheduleWizard::StartChange(long row) {
  wxListCtrl* list = page_->scheduleList();
  const std::u16string name = FromWx(list->GetItemText(row, 0));
  const ScheduleKind kind = page_->KindOfRow(row);
  // changing_ makes ShowNamePage remember the old name and OnFinish replace the old row.
  changing_ = true;
  name_->SetName(name);
  type_->ChooseAutomatic(kind == ScheduleKind::Automatic);
  const std::u16string key = ScheduleKey(kind, name);
  // A change skips the type page: an automatic schedule opens on its options page with its idle
  // factor loaded, a boot-time one on the boot page.
  if (kind == ScheduleKind::Automatic) {
    automatic_->Load(key);
    factor_->Load(StoredValue(key, kValueFactor));
    automatic_->SetGroupCaption(name);
    Show(automatic_);
  } else {
    boot_->Load(key);
    boot_->SetGroupCaption(name);
    Show(boot_);
  }
  tabs_->Disable();
  page_->ShowContent(false);
}

void ScheduleWizard::OnTypeNext() {
  if (type_->AutomaticChosen()) {
    // A new schedule's pages start from the values stored under its kind's parent key.
    automatic_->Load(ScheduleParentKey(ScheduleKind::Automatic));
    factor_->Load(StoredValue(ScheduleParentKey(ScheduleKind::Automatic), kValueFactor));
    Show(automatic_);
  } else {
    boot_->Load(ScheduleParentKey(ScheduleKind::BootTime));
    Show(boot_);
  }
}

void ScheduleWizard::OnAutomaticNext() {
  // The idle factor page comes only when the idle trigger is chosen; otherwise the name page
  // follows directly.
  if (automatic_->IdleTriggerChosen()) Show(factor_);
  else ShowNamePage();
}

void ScheduleWizard::ShowNamePage() {
  // The name page still holds the row's name set by StartChange, so rememberedName_ gets the old
  // name before the user can edit it.
  if (changing_) {
    rememberedName_ = name_->Name();
  } else {
    // When ProposedScheduleName gives an empty text, the page keeps the name it has.
    const std::u16string proposed = ProposedScheduleName();
    if (!proposed.empty()) name_->SetName(proposed);
  }
  Show(name_);
}

void ScheduleWizard::OnFinish() {
  ScheduleDraft draft;
  draft.kind = type_->AutomaticChosen() ? ScheduleKind::Automatic : ScheduleKind::BootTime;
  draft.name = name_->Name();
  // The factor page's value goes into an automatic draft whether or not that page was shown; it
  // was loaded in OnTypeNext or StartChange.
  if (draft.kind == ScheduleKind::Automatic) {
    draft.automatic = automatic_->Schedule();
    draft.automatic.factor = factor_->Factor();
  } else {
    draft.boot = boot_->Schedule();
  }
  // A change passes the old name, a new schedule nullptr. On any refusal the wizard stays on the
  // name page, so the user can edit the name and press Next again.
  switch (SaveSchedule(draft, changing_ ? &rememberedName_ : nullptr)) {
    case ScheduleSaveResult::Saved:
      break;
    case ScheduleSaveResult::NameTaken:
      MessageBoxW(mainWindow_, u"A schedule of this name exists already. Please enter another name.",
                  u"Quarn Defrag", MB_ICONINFORMATION);
      return;
    case ScheduleSaveResult::NameRefused:
      MessageBoxW(mainWindow_,
                  u"A schedule's name can have at most 255 characters and no backslash (\\). Please enter "
                  u"another name.",
                  u"Quarn Defrag", MB_ICONINFORMATION);
      return;
    case ScheduleSaveResult::CreateFailed:
      MessageBoxW(mainWindow_, u"The schedule could not be stored in the registry.", u"Quarn Defrag",
                  MB_ICONERROR);
      return;
  }
  // The old row is looked up by the kind and the remembered name, ignoring case.
  if (changing_) {
    const long old = page_->FindScheduleRow(draft.kind, rememberedName_);
    if (old >= 0) {
      // Saved under a new name: the old record goes; under the same name
      // only its row, which is added again below.
      if (EqualsNoCase(draft.name.c_str(), rememberedName_.c_str()) == 1) page_->scheduleList()->DeleteItem(old);
      else page_->DeleteScheduleRow(old);
    }
    changing_ = false;
  }
  // The new row is read back from the stored key, then both kinds of schedules are applied from
  // the list's rows.
  page_->AddScheduleRow(ScheduleKey(draft.kind, draft.name));
  page_->ApplyAutomatic();
  page_->ApplyBootTime();
  // Close stays last: it hands the wizard over for deletion once this event is done.
  Close();
}

void ScheduleWizard::Close() {
  changing_ = false;
  // Only the shown page needs hiding, as Show keeps just one visible.
  if (shown_ != nullptr) shown_->Hide();
  tabs_->Enable();
  page_->ShowContent(true);
  // CloseWizard defers the deletion, as this call runs inside one of the pages' button handlers.
  page_->CloseWizard();
}
