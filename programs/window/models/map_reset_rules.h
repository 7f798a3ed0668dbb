// When a size change of the main window empties the cluster map: on every
// real change of size, but not when the window is minimised, restored from
// the taskbar to its earlier size, or maximised again after such a restore.
#pragma once

enum class WindowSizeKind { Restored, Minimised, Maximised };

class MapResetRules {
 public:
  // Takes one size notification: answers true when the map must be reset,
  // judged by the state before it, then moves the state on.
  bool OnSizeNotification(WindowSizeKind kind);

  bool minimised() const { return minimised_; }
  // 0 normal, 1 maximised from the normal state, 2 maximised by a restore
  // from the minimised state.
  int maximiseState() const { return maximiseState_; }

 private:
  bool minimised_ = false;
  int maximiseState_ = 0;
};
