// What a window's status shows, as a worker and the engine hooks leave it:
// title, the status bar's two panes, the progress bar (marquee or a
// position) and a button's caption; each program shows the parts it has.
// Written on the worker thread under a lock and shown by the window thread;
// the first change after a showing asks for one refresh, so that a run of
// many hooks queues one redraw at a time.
#pragma once

#include <functional>
#include <mutex>
#include <string>

struct StatusView {
  std::u16string title;
  std::u16string pane0;
  std::u16string pane1;
  std::u16string caption;  // of the window's button, where it has one
  bool marquee = false;    // the bar moves by itself
  int progress = 0;        // the bar's position, 0 to 100, when it shows percents
};

class WindowStatus {
 public:
  // refresh: how the program has its window show the status (see SetRefresh).
  explicit WindowStatus(std::function<void()> refresh = nullptr) : refresh_(std::move(refresh)) {}

  // refresh is called (on the writing thread) when a change follows a Take;
  // it must not call back into the status. nullptr: no refresh is asked.
  void SetRefresh(std::function<void()> refresh);

  void SetTitle(const std::u16string& title);
  void SetPane0(const std::u16string& text);
  void SetPane1(const std::u16string& text);
  void SetCaption(const std::u16string& caption);
  void SetMarquee(bool on);
  void SetProgress(int percent);
  // Puts back the state of a freshly opened window.
  void Reset(const StatusView& view);

  // What is to be shown now; the next change asks for a refresh again.
  StatusView Take();
  // What is to be shown now, without taking it (tests).
  StatusView Peek() const;

 private:
  template <typename Change>
  void Apply(Change change);

  mutable std::mutex lock_;
  StatusView view_;
  bool refreshQueued_ = false;
  std::function<void()> refresh_;
};
