#include "window_channel.h"

#include <condition_variable>
#include <memory>

#include <wx/event.h>

namespace {

// One Ask: set by the window thread once its function ran.
struct AskRecord {
  bool ran = false;
};

std::condition_variable& AskAnswered() {
  static std::condition_variable answered;
  return answered;
}

}  // namespace

void WindowChannel::Attach(wxEvtHandler* window) {
  {
    std::lock_guard guard(lock_);
    window_ = window;
    if (window == nullptr) ++generation_;
  }
  AskAnswered().notify_all();
}

void WindowChannel::Post(std::function<void()> fn) {
  std::lock_guard guard(lock_);
  // Held while queuing, so that a window detaching meanwhile waits until the
  // event is queued; wxWidgets drops the queued events of a destroyed window.
  if (window_ != nullptr) window_->CallAfter(std::move(fn));
}

bool WindowChannel::Ask(std::function<void()> fn) {
  // Shared with the queued event, which may outlive this call when the
  // window detaches first.
  auto record = std::make_shared<AskRecord>();
  std::unique_lock guard(lock_);
  if (window_ == nullptr) return false;
  const unsigned generation = generation_;
  window_->CallAfter([this, record, fn = std::move(fn)] {
    fn();
    {
      std::lock_guard done(lock_);
      record->ran = true;
    }
    AskAnswered().notify_all();
  });
  AskAnswered().wait(guard, [&] { return record->ran || generation_ != generation; });
  return record->ran;
}

wxEvtHandler* WindowChannel::Window() {
  std::lock_guard guard(lock_);
  return window_;
}

WindowChannel& MainWindowChannel() {
  static WindowChannel channel;
  return channel;
}
