/*
 * Derives columns, rows, picture height and cell count from a page size clamped at zero.
 */
#include "map_geometry.h"

MapGeometry ComputeMapGeometry(int width, int height) {
  MapGeometry g;
  g.width = width > 0 ? width : 0;
  g.height = height > 0 ? height : 0;
  g.columns = (g.width - 1) / kCellPitchX - 2;
  g.rows = (g.height - 5) / kCellPitchY;
  if (g.columns <= 1) g.columns = 5;
  if (g.rows <= 1) g.rows = 5;
  // Rows are at least 2 here, so R / 2 is never zero.
  g.mapHeight = g.height - g.height / (g.rows / 2);
  if ((g.rows - 1) * static_cast<long long>(g.columns) + 6 > kMapCellCapacity)
    g.rows = (kMapCellCapacity - 6) / g.columns + 1;
  g.cells = (g.rows - 1) * g.columns + 6;
  return g;
}
