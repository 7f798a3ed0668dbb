// The Main page's boot-time button: its checks, its menu of six requests,
// and what each request does: write BootExecute and ask for a restart.
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/button.h>

#include "addop_page.h"
#include "boot_request.h"
#include "boot_request_entries.h"
#include "control_ids.h"
#include "delete_warning.h"
#include "first_use_advice.h"
#include "main_page.h"
#include "message_box.h"
#include "pre_run_check.h"
#include "registry_names.h"
#include "settings.h"
#include "window_texts.h"
#include "wx_text.h"
#include "shutdown_restart.h"

namespace {

// One entry of the boot-time menu: its command id, its text, the two codes handed to
// WriteBootTimeRequest, whether FirstUseAdvice is asked first, and the icon of the failure
// message.
struct BootCommand {
  int id;
  const char* text;
  INT32 restartAfter;  // 1 " -s2", 0 " -s1"
  INT32 check;         // 0 none, 1 "/p", 2 "/r"
  bool advice;         // FirstUseAdvice first
  // Information for the entries that restart afterwards, error for those that shut down.
  UINT failureIcon;
};

// The menu shows these entries in this order. The two full-check entries skip the first-use advice
// and, once written, set kValueFirstTime.
constexpr BootCommand kBootCommands[] = {
    {kIdBootRestart, "Restart, defragment, restart", 1, 0, true, MB_ICONINFORMATION},
    {kIdBootShutdown, "Restart, defragment, shut down", 0, 0, true, MB_ICONERROR},
    {kIdBootCheckRestart, "Restart, check the disk, defragment, restart", 1, 1, true, MB_ICONINFORMATION},
    {kIdBootCheckShutdown, "Restart, check the disk, defragment, shut down", 0, 1, true, MB_ICONERROR},
    {kIdBootFullCheckRestart, "Restart, check the disk fully, defragment, restart", 1, 2, false,
     MB_ICONINFORMATION},
    {kIdBootFullCheckShutdown, "Restart, check the disk fully, defragment, shut down", 0, 2, false,
     MB_ICONERROR},
};

// Linear search that answers nullptr for any id outside the table, so OnBootTimeCommand ignores
// every other id.
const BootCommand* FindCommand(int id) {
  for (const BootCommand& command : kBootCommands)
    if (command.id == id) return &command;
  return nullptr;
}

}  // namespace

std::vector<std::u16string> CMainDialog::SelectedDrives() const {
  std::vector<std::u16string> drives;
  // The drives come in the order of the selected rows.
  for (const SelectedDrive& row : SelectedRows()) drives.push_back(row.drive);
  return drives;
}

void CMainDialog::OnBootTimeButton(wxCommandEvent&) {
  // Only the battery stops the button; a busy or damaged installation does not.
  if (CheckCanRun(0, 0) == kRunBatteryLow) {
    MessageBoxW(this, u"The battery is low: the run cannot continue.", u"Quarn Defrag", MB_ICONINFORMATION);
    return;
  }
  std::vector<std::u16string> drives = SelectedDrives();
  if (drives.empty()) {
    MessageBoxW(this, u"Please select a drive to defragment.", u"Quarn Defrag", MB_ICONINFORMATION);
    return;
  }
  // One removable drive among the selection refuses the whole request.
  for (const std::u16string& drive : drives) {
    if (GetDriveTypeW(drive.c_str()) == DRIVE_REMOVABLE) {
      MessageBoxW(this, u"Boot-time defragmentation of a removable drive is not possible.", u"Quarn Defrag",
                  MB_ICONINFORMATION);
      return;
    }
  }
  wxMenu menu;
  for (const BootCommand& command : kBootCommands) menu.Append(command.id, wxString::FromUTF8(command.text));
  wxRect button = bootTime_->GetRect();
  // The menu opens under the button's lower left corner, at the position taken from its rectangle.
  PopupMenu(&menu, button.GetLeft(), button.GetBottom());
}

void CMainDialog::OnBootTimeCommand(wxCommandEvent& event) {
  const BootCommand* command = FindCommand(event.GetId());
  if (command == nullptr) return;
  // An answer of -1 from FirstUseAdvice cancels the request, before any warning or confirmation is
  // shown.
  if (command->advice && FirstUseAdvice() == -1) return;
  // The deletion warning comes only when the deletion list is switched on in the Additional
  // operations page.
  if (addOp_->DeleteListOn() && ShowDeleteWarning(this) == IDCANCEL) return;
  if (MessageBoxW(this, u"The computer will now restart to start defragmenting. Restart now?", u"Quarn Defrag",
                  MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
    return;
  // Only an answer of 1 counts as success. The options, drives and codes are all read at this
  // moment.
  if (WriteBootTimeRequest(addOp_->ReadBootOptions(), SelectedDrives(), command->restartAfter,
                           command->check) != 1) {
    MessageBoxW(this, u"Boot-time defragmentation cannot be started.", u"Quarn Defrag", command->failureIcon);
    return;
  }
  // Only the full-check entries set this flag.
  if (command->check == 2) WriteSetting(kSubkeyNone, kValueFirstTime, kSettingOn);
  // The restart may be vetoed; the request then waits in BootExecute for the
  // next start, and the program ends all the same.
  ShutdownOrRestart(0, 0);
  // The top-level window closes even when the restart was refused, as the comment above says.
  if (wxWindow* top = wxGetTopLevelParent(this)) top->Close();
}
