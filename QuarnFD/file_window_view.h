// What the file window shows, as the worker and the engine hooks leave it:
// title, the two status panes, the progress bar (marquee or a position) and
// the button's caption. Written on the worker thread under a lock and shown
// by the window thread; the first change after a showing asks for one
// refresh, so that a run of many hooks queues one redraw at a time.
#pragma once

#include <functional>
#include <mutex>
#include <string>

struct FileWindowShown {
  std::u16string title;
  std::u16string pane0;
  std::u16string pane1;
  std::u16string caption;  // of button 1001
  bool marquee = true;     // the bar moves by itself (timer 1 runs)
  int position = 0;        // the bar's position, 0 to 100, when it shows percents
};

class FileWindowView {
 public:
  // refresh is called (on the writing thread) when a change follows a Take;
  // it must not call back into the view.
  void SetRefresh(std::function<void()> refresh);

  void SetTitle(const std::u16string& title);
  void SetPane0(const std::u16string& text);
  void SetPane1(const std::u16string& text);
  void SetCaption(const std::u16string& caption);
  void SetMarquee(bool on);
  void SetPosition(int position);
  // Puts back the state of a freshly opened window.
  void Reset(const FileWindowShown& shown);

  // What is to be shown now; the next change asks for a refresh again.
  FileWindowShown Take();
  // What is to be shown now, without taking it (tests).
  FileWindowShown Peek() const;

 private:
  template <typename Change>
  void Apply(Change change);

  mutable std::mutex lock_;
  FileWindowShown shown_;
  bool refreshQueued_ = false;
  std::function<void()> refresh_;
};

// The program's one view.
FileWindowView& TheFileWindowView();
