/*
 * Places the main window's children for a client size clamped at zero, clamping the tabs' size
 * too, so a tiny client gives empty places.
 */
#include "main_window_layout.h"

#include <algorithm>

MainWindowLayout PlaceMainWindowChildren(int width, int height, DpiScaler& scaler) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int barHeight = scaler.scaleY(24);
  MainWindowLayout layout;
  layout.tabs = {scaler.scaleX(10), scaler.scaleY(15), std::max(width - scaler.scaleX(20), 0),
                 std::max(height - scaler.scaleY(15) - barHeight - scaler.scaleY(4), 0)};
  layout.statusBar = {0, height - barHeight, width, barHeight};
  layout.helpIconX = width - scaler.scaleX(50);
  // Not scaled: a 400-pixel client gives a first pane of 105.
  layout.firstPaneWidth = width / 4 + 5;
  return layout;
}
