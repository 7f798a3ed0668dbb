/*
 * Shows a one-button dialog while a detached thread counts down and retitles it through a
 * WindowChannel; both share a Countdown whose pending flag the buttons clear. The thread shuts the
 * machine down only if pending is still 1 when it finishes. The destructor detaches the window, so
 * later posts find none to retitle.
 */
#include "shutdown_dialog.h"

#include <thread>

#include <wx/button.h>
#include <wx/sizer.h>

#include <windows.h>

#include "boot_request.h"
#include "dialog_keys.h"
#include "shutdown_restart.h"
#include "window_channel.h"

wxString CountdownTitle(int secondsLeft) {
  return wxString::Format("Computer will shutdown in %d seconds", secondsLeft);
}

CShutdownDlg::CShutdownDlg(wxWindow* parent)
    : wxDialog(parent, 169, CountdownTitle(15)), countdown_(std::make_shared<Countdown>()) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* cancel = new wxButton(this, wxID_OK, wxString::FromUTF8("Cancel shutdown"));
  cancel->SetDefault();
  sizer->Add(cancel, 0, wxALL | wxALIGN_CENTER, 20);
  SetSizerAndFit(sizer);
  SetSize(wxSize(360, GetSize().y));
  // Esc and the close box stop the countdown as the button does.
  UseDialogKeys(this);
  Bind(wxEVT_BUTTON, &CShutdownDlg::OnButton, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CShutdownDlg::OnButton, this, wxID_CANCEL);

  countdown_->link = std::make_shared<WindowChannel>();
  countdown_->link->Attach(this);
  std::shared_ptr<Countdown> countdown = countdown_;
  std::thread([countdown] {
    // Posts titles from 15 down to 1, one a second; a cancel is seen after the current sleep,
    // within a second.
    for (int i = 0; i < 15; ++i) {
      wxString title = CountdownTitle(15 - i);
      countdown->link->Post([title, countdown] {
        if (auto* dialog = static_cast<CShutdownDlg*>(countdown->link->Window())) dialog->SetTitle(title);
      });
      Sleep(1000);  // the machine's clock: a test machine may run it faster
      if (countdown->pending.load() == 0) break;
    }
    // Pending is read again after the loop, since a cancel can land after the last check inside
    // it.
    if (countdown->pending.load() == 1) ShutdownOrRestart(1, 0);
  }).detach();
}

CShutdownDlg::~CShutdownDlg() { countdown_->link->Attach(nullptr); }

void CShutdownDlg::OnButton(wxCommandEvent& event) {
  countdown_->pending = 0;
  EndModal(event.GetId() == wxID_OK ? wxID_OK : wxID_CANCEL);
}

void ShowShutdownCountdown(wxWindow* parent) {
  CShutdownDlg dialog(parent);
  dialog.ShowModal();
}
