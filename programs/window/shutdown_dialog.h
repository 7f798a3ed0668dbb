// CShutdownDlg: after a Start request with the shut-down box ticked, counts
// 15 seconds down in its title and then asks the machine to shut down
// (unforced), unless a button is pressed first.
#pragma once

#include <atomic>
#include <memory>

#include <wx/dialog.h>

class WindowChannel;

class CShutdownDlg : public wxDialog {
 public:
  explicit CShutdownDlg(wxWindow* parent);
  ~CShutdownDlg() override;

 private:
  void OnButton(wxCommandEvent& event);

  // Shared with the countdown thread, which outlives the dialog when the
  // user cancels in the last second.
  struct Countdown {
    std::atomic<int> pending{1};
    std::shared_ptr<WindowChannel> link;
  };
  std::shared_ptr<Countdown> countdown_;
};

// Shows the countdown dialog modally.
void ShowShutdownCountdown(wxWindow* parent);

// The title for the seconds left: "Computer will shutdown in 15 seconds".
wxString CountdownTitle(int secondsLeft);
