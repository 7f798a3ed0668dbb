/*
 * Decides from the previous notifications' state whether a size notification resets the map, then
 * updates that state.
 */
#include "map_reset_rules.h"

bool MapResetRules::OnSizeNotification(WindowSizeKind kind) {
  bool reset = false;
  switch (kind) {
    case WindowSizeKind::Minimised: reset = false; break;
    case WindowSizeKind::Restored: reset = !minimised_; break;
    // From minimised, a maximise resets only when maximiseState_ was 0 before the minimise.
    case WindowSizeKind::Maximised:
      if (maximiseState_ == 2) reset = false;
      else if (!minimised_) reset = true;
      else reset = maximiseState_ == 0;
      break;
  }
  if (kind == WindowSizeKind::Maximised) maximiseState_ = minimised_ ? 2 : 1;
  else if (kind == WindowSizeKind::Restored) maximiseState_ = 0;
  minimised_ = kind == WindowSizeKind::Minimised;
  return reset;
}
