// One request in the main window on drive C: of the machine (QUARN_MACHINE),
// pressed as a person would press Analyze or Start, on the display of
// $DISPLAY; the cluster map page is first given 855 x 410 pixels, and the
// press comes at least 3 s after the window was made (as a person's would,
// once the toolkit and the web view's processes have started). Prints one
// line:
//   WINDOW request_seconds=S request_cpu_seconds=C refresh_ms_median=M refresh_ms_max=X map=WxH rows=N
// request_seconds runs from the press to the end of the request (controls
// back to idle), request_cpu_seconds is the processor time every thread of
// this process used meanwhile; the refresh is what the map page's paint
// draws each time its 300 ms timer asks for it (the back buffer taken under
// its lock, made a bitmap and drawn onto the window, the display synced),
// timed 100 times once the request has ended, with the volume's map in it.
//   bench_window_run analyse|defrag
// Exits 1 when the window cannot be made, a message box appears or the
// request does not end within an hour.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <gdk/gdk.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include "app.h"
#include "cluster_map_page.h"
#include "control_ids.h"
#include "main_page.h"
#include "main_window.h"
#include "message_box.h"
#include "run_state.h"
#include "skin_setup.h"
#include "utf16_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time every thread of this process has used so far (user and
// system), in seconds.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class BenchApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc != 2 || (std::strcmp(argv[1].utf8_str().data(), "analyse") != 0 &&
                      std::strcmp(argv[1].utf8_str().data(), "defrag") != 0)) {
      std::fprintf(stderr, "usage: bench_window_run analyse|defrag\n");
      return false;
    }
    analyse_ = std::strcmp(argv[1].utf8_str().data(), "analyse") == 0;
    SetMessageBoxResponder([this](const MessageBoxCall& call) {
      std::fprintf(stderr, "bench_window_run: a message box: %s\n", Utf8FromUtf16(call.text).c_str());
      failed_ = true;
      return IDCANCEL;
    });
    ApplySkinStyle();
    CreateRunState();
    window_ = new CQuarnDefragDlg();
    window_->OnInitDialog();
    window_->Show();
    started_ = Clock::now();
    driver_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
    driver_.Start(20);
    return true;
  }

  int OnExit() override { return failed_ ? 1 : 0; }

 private:
  // One look at the window: size the map, press, wait, measure, close.
  void Step() {
    if (failed_ || Clock::now() - started_ > std::chrono::hours(1)) return Finish(true);
    CMainDialog* main = window_->mainPage();
    switch (stage_) {
      case 0: {  // the map page at 855 x 410, and the window settled
        if (!TheRunState().canvas->IsSetUp()) return;
        wxSize map = main->mapPage()->GetClientSize();
        // The toolkit gives the page its size some ticks after the window's:
        // the window is sized again only once the page's size held still.
        steadyTicks_ = map == lastMap_ ? steadyTicks_ + 1 : 0;
        lastMap_ = map;
        if (steadyTicks_ < 5) return;
        if (map == wxSize(855, 410)) {
          // A person presses a button once the window has come up: the web
          // view's processes and the fonts have started by then.
          if (Clock::now() - started_ < std::chrono::seconds(3)) return;
          stage_ = 1;
          return;
        }
        if (++sizeTries_ > 20) {
          std::fprintf(stderr, "bench_window_run: the map page stays %dx%d\n", map.x, map.y);
          return Finish(true);
        }
        wxSize outer = window_->GetSize();
        window_->SetSize(outer.x + 855 - map.x, outer.y + 410 - map.y);
        steadyTicks_ = 0;
        return;
      }
      case 1: {  // C: alone selected, then the press
        wxListCtrl* list = main->driveList();
        for (long row = 0; row < list->GetItemCount(); ++row)
          list->SetItemState(row, list->GetItemText(row, 0).Contains("(C:)") ? wxLIST_STATE_SELECTED : 0,
                             wxLIST_STATE_SELECTED);
        if (list->GetSelectedItemCount() != 1) {
          std::fprintf(stderr, "bench_window_run: drive C: is not in the list\n");
          return Finish(true);
        }
        pressed_ = Clock::now();
        pressedCpu_ = ProcessCpuSeconds();
        wxCommandEvent click(wxEVT_BUTTON, analyse_ ? kIdAnalyze : kIdStart);
        click.SetEventObject(window_->FindWindow(click.GetId()));
        main->ProcessWindowEvent(click);
        // The end is looked for every 2 ms: at the 20 ms of the other
        // stages it would come 10 ms late on average, 3 % of a run here.
        driver_.Start(2);
        stage_ = 2;
        return;
      }
      case 2: {  // the request's end
        if (main->WorkerRunning() || !window_->FindWindow(kIdAnalyze)->IsEnabled()) return;
        request_ = Seconds(Clock::now() - pressed_);
        requestCpu_ = ProcessCpuSeconds() - pressedCpu_;
        stage_ = 3;
        return;
      }
      default: {  // the refresh, as the timer asks for it
        driver_.Stop();
        CClusterMapDialog* map = main->mapPage();
        std::vector<double> ms;
        for (int i = 0; i < 100; ++i) {
          Clock::time_point begin = Clock::now();
          {
            // The paint's own work onto the window, and the display's.
            wxClientDC dc(map);
            map->PaintMap(dc);
          }
          gdk_display_sync(gdk_display_get_default());
          ms.push_back(Seconds(Clock::now() - begin) * 1000);
        }
        std::sort(ms.begin(), ms.end());
        wxSize size = map->GetClientSize();
        std::printf(
            "WINDOW request_seconds=%.3f request_cpu_seconds=%.3f refresh_ms_median=%.2f refresh_ms_max=%.2f "
            "map=%dx%d rows=%d\n",
            request_, requestCpu_, ms[ms.size() / 2], ms.back(), size.x, size.y,
            TheRunState().canvas->geometry().rows);
        return Finish(false);
      }
    }
  }

  void Finish(bool failed) {
    failed_ = failed_ || failed;
    driver_.Stop();
    window_->Close();
  }

  CQuarnDefragDlg* window_ = nullptr;
  wxTimer driver_;
  Clock::time_point started_, pressed_;
  double request_ = 0;
  double pressedCpu_ = 0;
  double requestCpu_ = 0;
  int stage_ = 0;
  int sizeTries_ = 0;
  int steadyTicks_ = 0;
  wxSize lastMap_;
  bool analyse_ = true;
  bool failed_ = false;
};

}  // namespace

wxIMPLEMENT_APP(BenchApp);
