// The cluster map's pictures: the back buffer that the hooks draw into and
// the window copies to the screen, one stored map per drive-list row, and the
// eight tiles. One re-entrant lock guards all of them: the worker draws while
// the window thread paints, resets and copies stored maps.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "map_geometry.h"
#include "pixel_buffer.h"

// Drive-list rows that keep a map of their own.
inline constexpr int kStoredMapCount = 50;
// The lattice colour of the empty grid.
inline constexpr Rgb kGridColour{240, 240, 240};

class ClusterMapCanvas {
 public:
  // tiles[0] to tiles[7] are the tiles of kinds 1 to 8 (at least 11 × 7 each).
  explicit ClusterMapCanvas(const std::array<PixelBuffer, 8>& tiles);

  // The lock every drawing holds; re-entrant, so that a reset inside a paint works.
  std::recursive_mutex& lock() { return lock_; }

  // True once the first reset has given the back buffer a picture.
  bool IsSetUp() const;
  MapGeometry geometry() const;

  // Takes the geometry of a page of width × height, makes the back buffer the
  // empty grid and gives each of the first rowCount rows (at most 50) a
  // stored map of the same empty grid. The cell shares are not this
  // object's: the caller keeps them.
  void Reset(int width, int height, int rowCount);

  // Makes the back buffer the empty grid of the current geometry.
  void DrawEmptyGrid();

  // Draws one tile at (x, y): kind 0 white, 1 to 8 the tile's top-left 11 × 7,
  // others nothing; a y whose row (y / 8) is past row R draws nothing. A
  // cell that already shows the kind is left as it is.
  void DrawMapCell(int x, int y, int kind);

  // Copies the back buffer into row's stored map, or the stored map into the
  // back buffer; rows without a stored map (beyond 50, or added after the
  // last reset) do nothing.
  void StoreMap(int row);
  void LoadStoredMap(int row);

  // A copy of the back buffer as it stands (for the screen and for tests).
  PixelBuffer Snapshot() const;

 private:
  void DrawGrid(PixelBuffer& picture) const;
  // Forgets which kind each cell shows, after the back buffer was redrawn whole.
  void ForgetShownKinds();


  mutable std::recursive_mutex lock_;
  std::array<PixelBuffer, 8> tiles_;
  MapGeometry geometry_;
  PixelBuffer back_;
  std::array<PixelBuffer, kStoredMapCount> stored_;
  bool setUp_ = false;
  // The kind each cell of the back buffer shows (-1: not known), row by row
  // at columns + 2 cells a row. A scan draws a cell once per file it holds,
  // mostly with the kind the cell shows already.
  std::vector<std::int8_t> shownKinds_;
};
