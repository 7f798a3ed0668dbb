#include "cluster_map_page.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "control_ids.h"
#include "pixel_bitmap.h"
#include "run_state.h"
#include "screen_scaler.h"
#include "skin_setup.h"

namespace {

// A picture of one tile for the legend.
wxBitmap LegendTile(int kind) {
  std::array<PixelBuffer, 8> tiles = LoadMapTiles();
  PixelBuffer tile(kTileWidth, kTileHeight);
  tile.Copy(tiles[kind - 1], 0, 0, kTileWidth, kTileHeight);
  return BitmapFromPixels(tile);
}

}  // namespace

CClusterMapDialog::CClusterMapDialog(wxWindow* parent)
    : wxPanel(parent, wxID_ANY), timer_(this, 1) {
  SetBackgroundColour(*wxWHITE);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  struct Item {
    int pictureId, labelId, kind;
    const char* text;
    int a, b;
  } items[] = {
      {kIdLegendContiguousPicture, kIdLegendContiguousLabel, 1, "Contiguous", 10, 25},
      {kIdLegendFragmentedPicture, kIdLegendFragmentedLabel, 5, "Fragmented", 100, 115},
      {kIdLegendMetadataPicture, kIdLegendMetadataLabel, 7, "MetaData", 190, 205},
      {kIdLegendExcludedPicture, kIdLegendExcludedLabel, 3, "Excluded", 280, 295},
  };
  for (const Item& item : items) {
    auto* picture = new wxStaticBitmap(this, item.pictureId, LegendTile(item.kind));
    auto* label = new wxStaticText(this, item.labelId, wxString::FromUTF8(item.text));
    label->SetBackgroundColour(*wxWHITE);
    legend_.push_back({picture, label, item.a, item.b});
  }
  Bind(wxEVT_PAINT, &CClusterMapDialog::OnPaint, this);
  Bind(wxEVT_SIZE, &CClusterMapDialog::OnSize, this);
  Bind(wxEVT_TIMER, &CClusterMapDialog::OnTimer, this);
}

void CClusterMapDialog::StartRefreshTimer() { timer_.Start(300); }

void CClusterMapDialog::StopRefreshTimer() { timer_.Stop(); }

void CClusterMapDialog::ResetClusterMap(int rowCount) {
  wxSize size = GetClientSize();
  TheRunState().canvas->Reset(size.x, size.y, rowCount);
  pictureAsked_ = true;
  Refresh(false);
}

void CClusterMapDialog::ResetForWindowSize(int rowCount) {
  ResetClusterMap(rowCount);
  resetPending_ = true;
  resetRows_ = rowCount;
}

void CClusterMapDialog::OnTimer(wxTimerEvent&) {
  pictureAsked_ = true;
  Refresh(false);
}

void CClusterMapDialog::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  if (pictureAsked_ || !TheRunState().canvas->IsSetUp()) TakePicture();
  DrawPicture(dc);
}

void CClusterMapDialog::PaintMap(wxDC& dc) {
  TakePicture();
  DrawPicture(dc);
}

void CClusterMapDialog::TakePicture() {
  ClusterMapCanvas& canvas = *TheRunState().canvas;
  // The first paint builds the pictures; the rows present now get stored maps.
  if (!canvas.IsSetUp()) {
    wxSize size = GetClientSize();
    canvas.Reset(size.x, size.y, static_cast<int>(TheRunState().driveRowsAtFirstPaint));
  }
  pictureAsked_ = false;
  shown_ = BitmapFromPixels(canvas.Snapshot());
}

void CClusterMapDialog::DrawPicture(wxDC& dc) {
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  if (shown_.IsOk()) dc.DrawBitmap(shown_, 0, 0);
}

void CClusterMapDialog::OnSize(wxSizeEvent& event) {
  PlaceLegend();
  // The page's own size change alone resets nothing; after the window's it
  // gives the map this page's geometry.
  const MapGeometry geometry = TheRunState().canvas->geometry();
  if (resetPending_ && GetClientSize() != wxSize(geometry.width, geometry.height))
    ResetClusterMap(resetRows_);
  resetPending_ = false;
  event.Skip();
}

void CClusterMapDialog::PlaceLegend() {
  wxSize client = GetClientSize();
  // Each label reaches up to a few pixels before the next tile (the last as
  // far after its own); the tiles keep their places.
  std::vector<int> room;
  for (size_t i = 0; i < legend_.size(); ++i) {
    int next = i + 1 < legend_.size() ? legend_[i + 1].pictureX : legend_[i].pictureX + 90;
    room.push_back(scaleX(next) - scaleX(legend_[i].labelX) - scaleX(3));
  }
  FitLegendFont(room);
  for (size_t i = 0; i < legend_.size(); ++i) {
    const LegendItem& item = legend_[i];
    item.picture->SetSize(scaleX(item.pictureX), client.y - scaleY(10), scaleX(12), scaleY(8));
    item.label->SetSize(scaleX(item.labelX), client.y - scaleY(13), room[i], scaleY(14));
  }
}

void CClusterMapDialog::FitLegendFont(const std::vector<int>& room) {
  if (legendFontFitted_) return;
  legendFontFitted_ = true;
  // The toolkit's font is wider than the dialog font the places were made
  // for: the labels get a smaller one until every text fits its room.
  wxFont font = legend_.front().label->GetFont();
  wxClientDC dc(this);
  auto fits = [&] {
    dc.SetFont(font);
    for (size_t i = 0; i < legend_.size(); ++i)
      if (dc.GetTextExtent(legend_[i].label->GetLabel()).x > room[i]) return false;
    return true;
  };
  while (!fits() && font.GetPointSize() > 6) font.SetPointSize(font.GetPointSize() - 1);
  for (const LegendItem& item : legend_) item.label->SetFont(font);
}
