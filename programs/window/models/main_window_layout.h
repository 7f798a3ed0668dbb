// Where the main window's tabs, status bar and help icon go for a client
// area of a given size (pixels; the margins are given for a 96-DPI screen
// and pass through the scaler).
#pragma once

#include "dpi_scaler.h"
#include "page_layout.h"

struct MainWindowLayout {
  LayoutRect tabs;
  LayoutRect statusBar;
  int helpIconX = 0;
  int firstPaneWidth = 0;  // the status bar's first pane; the second takes the rest
};

// The children's places for a client of width × height. A client smaller
// than the margins (a window manager maps a window at a pixel or two before
// it gives it its size) gives empty places, never negative sizes.
MainWindowLayout PlaceMainWindowChildren(int width, int height, DpiScaler& scaler);
