// CClusterMapDialog: the cluster map sub-page of the Main page. The map is
// drawn off screen into the canvas by the hooks and the worker; this page
// copies it to the screen every 300 ms and shows the legend below it.
#pragma once

#include <vector>

#include <wx/bitmap.h>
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
  // What a repaint the timer or a reset asked for draws: the back buffer as
  // it stands, over white, kept as the page's picture (the first one also
  // sets the map up).
  void PaintMap(wxDC& dc);
  // Timer 1: repaints the map every 300 ms.
  void StartRefreshTimer();
  void StopRefreshTimer();

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnTimer(wxTimerEvent& event);
  // Keeps the back buffer as it stands as the page's picture (setting the
  // map up first when no paint has yet), and draws that picture over white.
  void TakePicture();
  void DrawPicture(wxDC& dc);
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
  // The picture the page shows: the back buffer as the last repaint the
  // timer or a reset asked for found it. The toolkit repaints the page on
  // its own as well (each step of the progress bar's marquee lays the
  // window out again, some 40 times a second): those repaints draw this
  // picture again instead of copying and converting the back buffer, which
  // took the window thread most of a core from the worker during a scan.
  wxBitmap shown_;
  bool pictureAsked_ = true;  // the next repaint takes the back buffer again
};
