// The cluster map's geometry: from the map page's client size, how many
// columns and rows the map has, how high its picture is and how many cells
// it holds. A cell is 12 × 8 pixels (an 11 × 7 tile and a one-pixel gap);
// a row of the picture holds columns + 2 cells.
#pragma once

// Cells the cell buffer holds; no map uses more.
inline constexpr int kMapCellCapacity = 100000;
inline constexpr int kCellPitchX = 12;
inline constexpr int kCellPitchY = 8;
inline constexpr int kTileWidth = 11;
inline constexpr int kTileHeight = 7;

struct MapGeometry {
  int width = 0;      // client width w of the page
  int height = 0;     // client height h of the page
  int columns = 5;    // C
  int rows = 5;       // R
  int mapHeight = 0;  // H, the picture's height
  int cells = 0;      // N = (R - 1) * C + 6

  // Where cell k is drawn in the picture.
  int CellX(int k) const { return (k % (columns + 2)) * kCellPitchX; }
  int CellY(int k) const { return (k / (columns + 2)) * kCellPitchY; }
  // True when the page holds at least one whole cell; smaller maps are not drawn.
  bool Drawable() const { return width >= kCellPitchX && mapHeight >= kCellPitchY; }
};

// C = (w - 1) / 12 - 2 and R = (h - 5) / 8, each 5 when it comes out as 1 or
// less; H = h - h / (R / 2). A page so large that N would pass the cell
// buffer's capacity gets fewer rows (the picture stays as large).
MapGeometry ComputeMapGeometry(int width, int height);
