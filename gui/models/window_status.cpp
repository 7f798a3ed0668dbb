/*
 * Keeps one StatusView under a mutex. Every setter goes through Apply, which changes the view and,
 * when no refresh is pending, marks one pending and calls the refresh. Take clears that mark as it
 * returns a copy, so refreshes come one per showing.
 */
#include "window_status.h"

void WindowStatus::SetRefresh(std::function<void()> refresh) {
  std::lock_guard guard(lock_);
  refresh_ = std::move(refresh);
  // A new refresh starts with nothing pending, so the next change calls it.
  refreshQueued_ = false;
}

template <typename Change>
void WindowStatus::Apply(Change change) {
  std::function<void()> refresh;
  {
    std::lock_guard guard(lock_);
    change(view_);
    if (!refreshQueued_ && refresh_) {
      refreshQueued_ = true;
      // The refresh is copied under the lock, so a SetRefresh on another thread cannot swap it out
      // during the call.
      refresh = refresh_;
    }
  }
  // Outside the lock: the refresh may queue an event for the window thread,
  // which takes the lock itself when it shows the view.
  if (refresh) refresh();
}

void WindowStatus::SetTitle(const std::u16string& title) {
  Apply([&](StatusView& view) { view.title = title; });
}

void WindowStatus::SetPane0(const std::u16string& text) {
  Apply([&](StatusView& view) { view.pane0 = text; });
}

void WindowStatus::SetPane1(const std::u16string& text) {
  Apply([&](StatusView& view) { view.pane1 = text; });
}

void WindowStatus::SetCaption(const std::u16string& caption) {
  Apply([&](StatusView& view) { view.caption = caption; });
}

void WindowStatus::SetMarquee(bool on) {
  Apply([&](StatusView& view) { view.marquee = on; });
}

void WindowStatus::SetProgress(int percent) {
  Apply([&](StatusView& view) { view.progress = percent; });
}

// Reset changes the view without asking for a refresh and leaves the pending mark as it is.
void WindowStatus::Reset(const StatusView& view) {
  std::lock_guard guard(lock_);
  view_ = view;
}

StatusView WindowStatus::Take() {
  std::lock_guard guard(lock_);
  refreshQueued_ = false;
  return view_;
}

StatusView WindowStatus::Peek() const {
  std::lock_guard guard(lock_);
  return view_;
}
