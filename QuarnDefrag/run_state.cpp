/*
 * Holds state that the worker thread and the window share. The current job is guarded so Stop
 * never writes into a job after Clear. The status-bar view's setters merge into a single posted
 * ShowStatusOnWindow until Take reads the view.
 */
#include "run_state.h"

#include "window_link.h"

void CurrentJob::Set(DefragJob* job) {
  std::lock_guard guard(lock_);
  job_ = job;
}

bool CurrentJob::Stop(int32_t value) {
  std::lock_guard guard(lock_);
  DefragJob* job = job_.load();
  if (job == nullptr) return false;
  job->stop = value;
  return true;
}

void CurrentJob::Clear() { Set(nullptr); }

void WindowStatus::SetPane0(const std::u16string& text) {
  {
    std::lock_guard guard(lock_);
    view_.pane0 = text;
  }
  Changed();
}

void WindowStatus::SetPane1(const std::u16string& text) {
  {
    std::lock_guard guard(lock_);
    view_.pane1 = text;
  }
  Changed();
}

void WindowStatus::SetProgress(int percent) {
  {
    std::lock_guard guard(lock_);
    view_.progress = percent;
  }
  Changed();
}

void WindowStatus::SetMarquee(bool on) {
  {
    std::lock_guard guard(lock_);
    view_.marquee = on;
  }
  Changed();
}

StatusView WindowStatus::Take() {
  // The flag is reset before the read, so a setter that runs after this point posts again and no
  // change is lost.
  posted_ = false;
  std::lock_guard guard(lock_);
  return view_;
}

void WindowStatus::Changed() {
  if (!posted_.exchange(true)) MainWindowLink().Post(ShowStatusOnWindow);
}

void RunState::ClearCells() {
  for (int i = 0; i < kMapCellCapacity; ++i) cells[i] = MapCell{{0, 0, 0, 0}};
}

RunState& TheRunState() {
  static RunState state;
  return state;
}
