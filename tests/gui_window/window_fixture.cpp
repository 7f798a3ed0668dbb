/*
 * Prepares each GUI test by writing machine.ini, which maps C: to the built image and Q: to the
 * install folder and makes the shell record-only, and by storing the install values. Every message
 * box then goes to a lambda that records it and answers with boxAnswer_, after which the main
 * window is made, shown and awaited until the run state's canvas is set up. Helpers drive the
 * window in three ways: by processing events directly (Press), by posting them (PostClick) or by
 * feeding synthetic GDK key events. WhenShown queues acts that a 50 ms timer runs in order once
 * their windows appear. TearDown stops that timer, closes the window and clears the responders.
 */
#include "window_fixture.h"

#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/listctrl.h>

#include "app.h"
#include "control_ids.h"
#include "main_page.h"
#include "item_browser.h"
#include "main_window.h"
#include "run_state.h"
#include "settings.h"
#include "skin_setup.h"
#include "status_bar_ctrl.h"
#include "utf16_bytes.h"
#include "utf16_text.h"
#include "wx_text.h"

WindowTest::WindowTest(const std::string& shape, uint64_t seed, int desktopDpi)
    : drive_(shape, seed), wx_(desktopDpi) {}

void WindowTest::SetUp() {
  ASSERT_FALSE(drive_.image.empty());
  ASSERT_TRUE(wx_.ok());
  // moreDrives_ is read here, so a subclass must set it in its constructor, before SetUp runs.
  drive_.machine.WriteIni("[drives]\nC: = images/c.img\nQ: = install/\n" + moreDrives_ +
                          "\n[shell]\nopen = record\n");
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  WriteSetting(u"", u"ResizeInfo", u"0");
  WriteSetting(u"", u"FirstTime", u"1");
  // The lambda captures this; TearDown resets the responder so that no later box calls into a
  // fixture that has been destroyed.
  SetMessageBoxResponder([this](const MessageBoxCall& call) {
    boxes_.push_back(call);
    std::fprintf(stderr, "message box: %s\n", Utf8FromUtf16(call.text).c_str());
    return boxAnswer_;
  });
  // Being static, made keeps the skin style and the run state to one creation per process, shared
  // by every test in it.
  static bool made = false;
  if (!made) {
    ApplySkinStyle();
    CreateRunState();
  }
  made = true;
  window_ = new CQuarnDefragDlg();
  window_->OnInitDialog();
  window_->Show();
  ASSERT_TRUE(wx_.RunUntil([] { return TheRunState().canvas->IsSetUp(); }));
}

void WindowTest::WhenShown(int id, std::function<void(wxWindow*)> act, std::function<bool()> ready) {
  shownActs_.push_back({id, std::move(act), std::move(ready)});
  if (shownWatcher_) return;
  shownWatcher_ = std::make_unique<wxTimer>();
  shownWatcher_->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // Only the front act is checked, so a later act waits even if its window appears first.
    if (shownActs_.empty()) return;
    wxWindow* window = wxWindow::FindWindowById(shownActs_.front().id);
    if (window == nullptr || !window->IsShown()) return;
    if (shownActs_.front().ready && !shownActs_.front().ready()) return;
    // The act is moved out and popped before it is called, so an act that queues another act, or
    // blocks in a modal loop, sees a consistent queue.
    std::function<void(wxWindow*)> next = std::move(shownActs_.front().act);
    shownActs_.pop_front();
    next(window);
  });
  shownWatcher_->Start(50);
}

void WindowTest::PostClick(wxWindow* window, int id) {
  // CallAfter defers the click until the current handler has returned, which lets the watcher's
  // timer fire again inside a newly opened modal loop.
  window->CallAfter([window, id] {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(window->FindWindow(id));
    window->ProcessWindowEvent(click);
  });
}

void WindowTest::PressKey(wxWindow* dialog, unsigned keyval) {
  GdkDisplay* display = gdk_display_get_default();
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The window is referenced because gdk_event_free releases it along with the event.
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog->GetHandle())));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // The hardware keycode and group come from the first keymap entry; a keyval with no entry leaves
  // them at zero.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  // The same event is delivered a second time as the release, synchronously, just like the press.
  event->key.type = GDK_KEY_RELEASE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void WindowTest::PressCloseBox(wxWindow* dialog) { gtk_window_close(GTK_WINDOW(dialog->GetHandle())); }

void WindowTest::TearDown() {
  if (shownWatcher_) shownWatcher_->Stop();
  if (CQuarnDefragDlg::Current() != nullptr) {
    window_->Close();
    // The wait is limited to 30 s, and its result is not checked.
    wx_.RunUntil([] { return CQuarnDefragDlg::Current() == nullptr; }, std::chrono::seconds(30));
  }
  SetMessageBoxResponder(nullptr);
  SetItemBrowserResponder(nullptr);
}

CMainDialog* WindowTest::main() const { return window_->mainPage(); }

void WindowTest::Press(int id) {
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(window_->FindWindow(id));
  main()->ProcessWindowEvent(click);
}

bool WindowTest::WaitForIdle(std::chrono::milliseconds limit) {
  // A request counts as ended once no worker is running and Analyze is enabled again.
  return wx_.RunUntil(
      [this] { return !main()->WorkerRunning() && window_->FindWindow(kIdAnalyze)->IsEnabled(); }, limit);
}

std::string WindowTest::Pane(int pane) const {
  return window_->statusBar()->GetStatusText(pane).utf8_str().data();
}

std::string WindowTest::MachineLog(const std::string& name) const {
  return quarn_test::ReadWholeFile(drive_.machine.dir() / "log" / (name + ".log"));
}

std::string WindowTest::ListFileText(const std::string& name) const {
  std::string bytes = quarn_test::ReadWholeFile(drive_.machine.dir() / "install" / name);
  if (bytes.empty()) return "";
  // A non-empty file without the FF FE mark fails the test, but its text is still returned.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << name << " has no byte-order mark";
  return Utf8FromUtf16(quarn_test::Utf16AfterMark(bytes));
}

std::string WindowTest::ReportText() const {
  // Unlike ListFileText, this does not check for the byte-order mark.
  std::string bytes = quarn_test::ReadWholeFile(drive_.machine.dir() / "install" / "QuarnDefrag.html");
  return Utf8FromUtf16(quarn_test::Utf16AfterMark(bytes));
}
