// A main window on a machine whose drive C: is a freshly built NTFS image,
// with the install values set, the shell record-only, every message box
// answered by the test and recorded, and the notices that would wait for a
// person switched off.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "built_drive.h"
#include "message_box.h"
#include "wx_session.h"

class CQuarnDefragDlg;
class CMainDialog;

class WindowTest : public ::testing::Test {
 protected:
  // shape and seed of the built volume; the desktop's DPI (0: the toolkit's
  // default of 96).
  explicit WindowTest(const std::string& shape = "fragmented", uint64_t seed = 7, int desktopDpi = 0);
  void SetUp() override;
  void TearDown() override;

  CMainDialog* main() const;
  // Presses a button of the Main page and runs events until the request
  // ended (the worker is gone and Analyse is enabled again).
  void Press(int id);
  bool WaitForIdle(std::chrono::milliseconds limit = std::chrono::seconds(120));
  // The status bar's pane text.
  std::string Pane(int pane) const;
  // Text of the report file (UTF-16LE with its mark, as UTF-8); "" when missing.
  std::string ReportText() const;
  // The text of the machine's log/<name>.log; "" when missing.
  std::string MachineLog(const std::string& name) const;
  // Text of a list file of the install folder ("delete.txt"), its byte-order
  // mark checked and left out, as UTF-8; "" when missing.
  std::string ListFileText(const std::string& name) const;

  // Runs act once the window of id is shown (a modal dialog runs its own
  // loop, so a timer watches for it); acts run in the order they were given.
  // An act that opens another modal dialog must post its click (PostClick):
  // the timer cannot fire again while its own handler waits.
  // With ready, the act also waits until ready() answers true.
  void WhenShown(int id, std::function<void(wxWindow*)> act, std::function<bool()> ready = nullptr);
  // True once every act has run.
  bool AllShownActsRan() const { return shownActs_.empty(); }
  // Posts a click of the button id inside window, to run after this event.
  static void PostClick(wxWindow* window, int id);
  // A key (a GDK key value) pressed and released on the toolkit window of
  // dialog, delivered to its focused control as a keyboard's would be.
  static void PressKey(wxWindow* dialog, unsigned keyval);
  // The close box: the window manager's delete request.
  static void PressCloseBox(wxWindow* dialog);

  // Lines of machine.ini's [drives] beyond C: and Q: (a subclass sets them
  // in its constructor).
  std::string moreDrives_;
  quarn_test::BuiltDrive drive_;
  quarn_test::WxSession wx_;
  CQuarnDefragDlg* window_ = nullptr;
  std::vector<MessageBoxCall> boxes_;
  int boxAnswer_ = IDOK;

 private:
  struct ShownAct {
    int id;
    std::function<void(wxWindow*)> act;
    std::function<bool()> ready;
  };
  std::deque<ShownAct> shownActs_;
  std::unique_ptr<wxTimer> shownWatcher_;
};
