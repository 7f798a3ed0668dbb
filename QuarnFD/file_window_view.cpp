/*
 * Keeps what the file window shows under one mutex. Each setter hands its change to Apply, which
 * writes the field and, for the first change since the last Take or SetRefresh, calls the refresh
 * callback once the lock is released. Take clears that flag so the next change asks again; Reset
 * and Peek leave it as it is.
 */
#include "file_window_view.h"

void FileWindowView::SetRefresh(std::function<void()> refresh) {
  std::lock_guard guard(lock_);
  refresh_ = std::move(refresh);
  refreshQueued_ = false;
}

template <typename Change>
void FileWindowView::Apply(Change change) {
  std::function<void()> refresh;
  {
    std::lock_guard guard(lock_);
    change(shown_);
    // The flag stays set until Take, so ten SetPane0 calls between two Takes call refresh once.
    if (!refreshQueued_ && refresh_) {
      refreshQueued_ = true;
      // Copied under the lock, so a concurrent SetRefresh cannot swap the callback while it runs.
      refresh = refresh_;
    }
  }
  // Outside the lock: the refresh may queue an event for the window thread,
  // which takes the lock itself when it shows the view.
  if (refresh) refresh();
}

void FileWindowView::SetTitle(const std::u16string& title) {
  Apply([&](FileWindowShown& shown) { shown.title = title; });
}

void FileWindowView::SetPane0(const std::u16string& text) {
  Apply([&](FileWindowShown& shown) { shown.pane0 = text; });
}

void FileWindowView::SetPane1(const std::u16string& text) {
  Apply([&](FileWindowShown& shown) { shown.pane1 = text; });
}

void FileWindowView::SetCaption(const std::u16string& caption) {
  Apply([&](FileWindowShown& shown) { shown.caption = caption; });
}

void FileWindowView::SetMarquee(bool on) {
  Apply([&](FileWindowShown& shown) { shown.marquee = on; });
}

void FileWindowView::SetPosition(int position) {
  Apply([&](FileWindowShown& shown) { shown.position = position; });
}

void FileWindowView::Reset(const FileWindowShown& shown) {
  std::lock_guard guard(lock_);
  // Asks for no refresh and leaves refreshQueued_ unchanged.
  shown_ = shown;
}

FileWindowShown FileWindowView::Take() {
  std::lock_guard guard(lock_);
  refreshQueued_ = false;
  return shown_;
}

FileWindowShown FileWindowView::Peek() const {
  std::lock_guard guard(lock_);
  return shown_;
}

FileWindowView& TheFileWindowView() {
  // A function-local static, built once and thread-safely on first use.
  static FileWindowView view;
  return view;
}
