#include "cluster_map_canvas.h"

#include <algorithm>

ClusterMapCanvas::ClusterMapCanvas(const std::array<PixelBuffer, 8>& tiles) : tiles_(tiles) {}

bool ClusterMapCanvas::IsSetUp() const {
  std::lock_guard guard(lock_);
  return setUp_;
}

MapGeometry ClusterMapCanvas::geometry() const {
  std::lock_guard guard(lock_);
  return geometry_;
}

void ClusterMapCanvas::DrawGrid(PixelBuffer& picture) const {
  const MapGeometry& g = geometry_;
  picture.FillRect(0, 0, g.width, g.mapHeight, kWhite);
  if (!g.Drawable()) return;
  // The lattice steps follow the page, not the 12 × 8 cell pitch; each is at
  // least 1 so that a tiny map cannot loop for ever.
  int stepY = std::max(1, g.height / g.rows);
  int stepX = std::max(1, g.width / g.columns);
  // Each line runs up to its end point, the end point itself left out.
  for (int y = 0; y < g.mapHeight; y += stepY) picture.HorizontalLine(0, g.width - 1, y, kGridColour);
  for (int x = 0; x < g.width; x += stepX) picture.VerticalLine(x, 0, g.mapHeight - 4, kGridColour);
}

void ClusterMapCanvas::Reset(int width, int height, int rowCount) {
  std::lock_guard guard(lock_);
  geometry_ = ComputeMapGeometry(width, height);
  back_ = PixelBuffer(geometry_.width, geometry_.mapHeight);
  DrawGrid(back_);
  ForgetShownKinds();
  for (auto& map : stored_) map = PixelBuffer();
  for (int row = 0; row < std::min(rowCount, kStoredMapCount); ++row) stored_[row] = back_;
  setUp_ = true;
}

void ClusterMapCanvas::DrawEmptyGrid() {
  std::lock_guard guard(lock_);
  DrawGrid(back_);
  ForgetShownKinds();
}

void ClusterMapCanvas::ForgetShownKinds() {
  // Rows 0 to R take tiles (a y in row R still draws).
  shownKinds_.assign(static_cast<std::size_t>(std::max(0, geometry_.rows + 1)) *
                         static_cast<std::size_t>(std::max(0, geometry_.columns + 2)),
                     -1);
}

void ClusterMapCanvas::DrawMapCell(int x, int y, int kind) {
  std::lock_guard guard(lock_);
  if (y / kCellPitchY > geometry_.rows) return;
  if (kind < 0 || kind > 8) return;
  // Tiles do not overlap, and only this draws inside a cell between
  // redraws of the whole buffer: a cell showing the kind stays as it is. A
  // tile off the cell pitch may cover parts of four cells: all are forgotten.
  if (x % kCellPitchX != 0 || y % kCellPitchY != 0) {
    ForgetShownKinds();
  } else if (x >= 0 && y >= 0 && x / kCellPitchX < geometry_.columns + 2) {
    const std::size_t index =
        static_cast<std::size_t>(y / kCellPitchY) * (geometry_.columns + 2) + x / kCellPitchX;
    if (index < shownKinds_.size()) {
      if (shownKinds_[index] == kind) return;
      shownKinds_[index] = static_cast<std::int8_t>(kind);
    }
  }
  if (kind == 0) {
    back_.FillRect(x, y, kTileWidth, kTileHeight, kWhite);
  } else {
    back_.Copy(tiles_[kind - 1], x, y, kTileWidth, kTileHeight);
  }
}

void ClusterMapCanvas::StoreMap(int row) {
  std::lock_guard guard(lock_);
  if (row < 0 || row >= kStoredMapCount || stored_[row].empty()) return;
  stored_[row] = back_;
}

void ClusterMapCanvas::LoadStoredMap(int row) {
  std::lock_guard guard(lock_);
  if (!setUp_ || row < 0 || row >= kStoredMapCount || stored_[row].empty()) return;
  back_ = stored_[row];
  ForgetShownKinds();
}

PixelBuffer ClusterMapCanvas::Snapshot() const {
  std::lock_guard guard(lock_);
  return back_;
}
