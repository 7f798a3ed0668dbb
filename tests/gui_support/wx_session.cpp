/*
 * Starts wxWidgets on the session's own X server and sends what wx logs, wx asserts and GTK's
 * critical messages and warnings into GoogleTest failures. It then pumps the event loop while a
 * test waits, and grabs screenshots of windows. A process-wide counter, set by
 * ToolkitMessagesOfTestTools, lets the GLib writer let toolkit messages through without failing
 * while the test's own tools run.
 */
#include "wx_session.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toplevel.h>

namespace quarn_test {
namespace {

// wx's messages go to stderr; a warning or an error fails the test.
class FailingLog : public wxLog {
 protected:
  // wxLOG_FatalError, wxLOG_Error and wxLOG_Warning are the levels at or below wxLOG_Warning, so
  // only these fail the test. Messages and info are printed only.
  void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
    std::fprintf(stderr, "wx: %s\n", text.utf8_str().data());
    if (level <= wxLOG_Warning) ADD_FAILURE() << "wx logged: " << text.utf8_str().data();
  }
};

// Records the failure and returns, so the program goes on past the assert instead of stopping.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE() << "wx assert at " << file.utf8_str().data() << ":" << line << " in "
                << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
                << msg.utf8_str().data();
}

// How many ToolkitMessagesOfTestTools live (on the window thread).
int g_testToolScopes = 0;

// The toolkit's own critical messages and warnings (a control given a
// negative size, a widget used after its end) go to stderr and fail the
// test: they mean a fault of ours the toolkit only happened to survive.
// The toolkit logs through GLib's structured log, which only a writer sees.
GLogWriterOutput FailOnToolkitMessage(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  // Lower levels such as debug and info skip the check and only reach the default writer.
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
      const char* text = static_cast<const char*>(fields[i].value);
      // A field length of -1 marks a nul-terminated string, so this keeps only text fields and
      // skips the rest.
      if (text == nullptr || fields[i].length >= 0) continue;
      if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = text;
      if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = text;
    }
    // Other domains, and any message while a test-tool scope lives, are only printed.
    if (g_testToolScopes == 0 && (domain == "Gtk" || domain == "Gdk" || domain == "GLib-GObject"))
      ADD_FAILURE() << domain << ((level & G_LOG_LEVEL_CRITICAL) != 0 ? "-CRITICAL: " : "-WARNING: ")
                    << message;
  }
  // Every message still goes to GLib's default writer, so it reaches stderr whether or not it
  // failed the test.
  return g_log_writer_default(level, fields, count, data);
}

// OnInit opens no window; each test makes its own.
class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

ToolkitMessagesOfTestTools::ToolkitMessagesOfTestTools() { ++g_testToolScopes; }
ToolkitMessagesOfTestTools::~ToolkitMessagesOfTestTools() { --g_testToolScopes; }

// Without a display, ok_ stays false and wx is never started, so the destructor skips the cleanup.
WxSession::WxSession(int desktopDpi) : server_(desktopDpi) {
  if (server_.display().empty()) return;
  wxApp::SetInstance(new TestApp());
  // Static storage keeps the argument array valid after the constructor returns.
  static char name[] = "window-test";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    ADD_FAILURE() << "wxWidgets does not start on " << server_.display();
    return;
  }
  // SetActiveTarget hands back the target it replaces, which is deleted here.
  delete wxLog::SetActiveTarget(new FailingLog());
  // GLib takes one writer per process.
  static const bool writerSet = (g_log_set_writer_func(FailOnToolkitMessage, nullptr, nullptr), true);
  (void)writerSet;
  wxSetAssertHandler(FailOnAssert);
  ok_ = true;
}

// The 50 ms of events lets pending work settle before OnExit and wxEntryCleanup tear wx down.
WxSession::~WxSession() {
  if (ok_) {
    RunFor(std::chrono::milliseconds(50));
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
}

// If no event loop is active, it makes one for the wait and puts the old state back afterwards.
// done() is checked before any pumping, so a condition that is already true returns at once.
bool WxSession::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  wxEventLoopBase* active = wxEventLoopBase::GetActive();
  std::unique_ptr<wxEventLoopBase> loop;
  if (active == nullptr) {
    loop.reset(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopBase::SetActive(loop.get());
  }
  bool answer = done();
  while (!answer && std::chrono::steady_clock::now() < end) {
    wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    // The 5 ms pause keeps the wait from spinning a core between rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    answer = done();
  }
  if (loop) wxEventLoopBase::SetActive(active);
  return answer;
}

// done() never answers true, so the loop runs until the whole time is used up.
void WxSession::RunFor(std::chrono::milliseconds time) {
  RunUntil([] { return false; }, time);
}

std::string WxSession::SaveScreenshot(wxWindow* window, const std::string& name) {
  std::filesystem::path folder = std::filesystem::path(QUARN_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  std::filesystem::path file = folder / (name + ".png");
  RunFor(std::chrono::milliseconds(400));  // let the last paints reach the server
  wxRect area = window->GetScreenRect();
  // ImageMagick's crop geometry is WxH+X+Y, with negative offsets raised to 0. An 880x600 window
  // at (-10, 20) gives "880x600+0+20".
  std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                     std::to_string(std::max(0, area.x)) + "+" + std::to_string(std::max(0, area.y));
  std::string command = "import -display " + server_.display() + " -window root -crop " + crop +
                        " '" + file.string() + "' >/dev/null 2>&1";
  // A non-zero exit status from the shell means no file can be counted on.
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "no screenshot: " << command;
    return "";
  }
  return file.string();
}

}  // namespace quarn_test
