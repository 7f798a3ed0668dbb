/*
 * Builds each file window test on a built drive: SetUp maps the drives, sets the install values,
 * records the shell and answers every message box. Open makes the dialog and runs its init, and
 * the helpers read its widgets, so they need Open first. TearDown cancels a window that has not
 * ended, joins the worker, then destroys the window and pumps events.
 */
#include "file_window_fixture.h"

#include <wx/button.h>

#include "file_window_dialog.h"
#include "file_window_state.h"
#include "settings.h"
#include "skin_setup.h"
#include "status_bar_ctrl.h"
#include "utf16_bytes.h"
#include "utf16_text.h"

FileWindowTest::FileWindowTest() : drive_("fragmented", 7) {}

void FileWindowTest::SetUp() {
  ASSERT_FALSE(drive_.image.empty());
  ASSERT_TRUE(wx_.ok());
  // The shell entry "open = record" logs Report's open instead of carrying it out, which the tests
  // read back from the machine log.
  drive_.machine.WriteIni("[drives]\nC: = images/c.img\nQ: = install/\n\n[shell]\nopen = record\n");
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  // Every box is kept in boxes_, echoed to stderr and answered with IDOK, so no box waits for a
  // user.
  SetMessageBoxResponder([this](const MessageBoxCall& call) {
    boxes_.push_back(call);
    std::fprintf(stderr, "message box: %s\n", Utf8FromUtf16(call.text).c_str());
    return IDOK;
  });
  ApplySkinStyle();
}

void FileWindowTest::TearDown() {
  if (window_ != nullptr) {
    if (!window_->Ended()) window_->OnCancelCommand();
    // Joined before Destroy, so no worker is still running when the window goes.
    JoinFileDefragWorker();
    window_->Destroy();
    // Lets the destroy requested above be carried out before the next test.
    wx_.RunFor(std::chrono::milliseconds(50));
  }
  SetMessageBoxResponder(nullptr);
}

void FileWindowTest::Open(const std::vector<std::u16string>& words) {
  std::vector<std::u16string> line = {u"QuarnFD"};
  line.insert(line.end(), words.begin(), words.end());
  window_ = new CQuarnFDDlg(line);
  // Skip lets the dialog's own show handling run as well.
  window_->Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) everShown_ = true;
    event.Skip();
  });
  window_->OnInitDialog();
}

bool FileWindowTest::WaitForRequestEnd(std::chrono::milliseconds limit) {
  return wx_.RunUntil(
      [this] {
        return !FileDefragWorkerRunning() && (window_->Ended() || ButtonCaption() == "Report");
      },
      limit);
}

void FileWindowTest::PressButton() {
  // Sends the click to the window's own handlers, the same as a press by the user.
  wxCommandEvent click(wxEVT_BUTTON, window_->button()->GetId());
  click.SetEventObject(window_->button());
  window_->ProcessWindowEvent(click);
}

std::string FileWindowTest::Pane(int pane) const {
  return window_->statusBar()->GetStatusText(pane).utf8_str().data();
}

std::string FileWindowTest::Title() const { return window_->GetTitle().utf8_str().data(); }

std::string FileWindowTest::ButtonCaption() const {
  return window_->button()->GetLabel().utf8_str().data();
}

std::string FileWindowTest::ReportText() const {
  std::string bytes = quarn_test::ReadWholeFile(drive_.machine.dir() / "install" / "QuarnDefrag.html");
  return Utf8FromUtf16(quarn_test::Utf16AfterMark(bytes));
}
