// CClusterMapDialog: the cluster map sub-page of the Main page. The map is
// drawn off screen into the canvas by the hooks and the worker; this page
// copies it to the screen every 300 ms and shows the legend below it.
#pragma once

#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>

class wxDC;

class CClusterMapDialog : public wxPanel {
 public:
  explicit CClusterMapDialog(wxWindow* parent);

  // Recomputes the geometry from the page's size and empties the back
  // buffer and the stored maps of the first rowCount rows.
  void ResetClusterMap(int rowCount);
  // The main window's size change resets the map (ResetClusterMap now),
  // and again once this page has been given its new size by the tabs, which
  // the toolkit does after the window's own size notification: the map's
  // geometry is always that of the page as it is shown.
  void ResetForWindowSize(int rowCount);
  // What each repaint draws: the back buffer as it stands, over white (the
  // first one also sets the map up).
  void PaintMap(wxDC& dc);
  // Timer 1: repaints the map every 300 ms.
  void StartRefreshTimer();
  void StopRefreshTimer();

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnTimer(wxTimerEvent& event);
  void PlaceLegend();
  // Gives the labels the largest font (at most their own) in which each
  // text fits its room in pixels; done once.
  void FitLegendFont(const std::vector<int>& room);

  wxTimer timer_;
  struct LegendItem {
    wxWindow* picture;
    wxWindow* label;
    int pictureX, labelX;
  };
  std::vector<LegendItem> legend_;
  bool legendFontFitted_ = false;
  bool resetPending_ = false;  // a window size change waits for this page's new size
  int resetRows_ = 0;
};
