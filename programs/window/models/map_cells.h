// The cluster map's bookkeeping: each cell keeps how much of it four
// categories of files cover, and the map hooks turn a file's runs into
// shares of cells and say which cells to redraw with which tile.
#pragma once

#include <windows.h>

#include "file_model.h"
#include "map_geometry.h"

// Share indexes of a MapCell.
enum MapCategory : int {
  kCategoryFragmented = 0,
  kCategoryContiguous = 1,
  kCategoryExcluded = 2,
  kCategoryMetadata = 3,
};

// One cell: the part of it each category covers (1.0 = the whole cell).
struct MapCell {
  float share[4];
};
static_assert(sizeof(MapCell) == 16);

// Tile kinds of a drawn cell: 0 blank, then full and partial per category.
enum TileKind : int {
  kTileBlank = 0,
  kTileContiguousFull = 1,
  kTileContiguousPartial = 2,
  kTileExcludedFull = 3,
  kTileExcludedPartial = 4,
  kTileFragmentedFull = 5,
  kTileFragmentedPartial = 6,
  kTileMetadataFull = 7,
  kTileMetadataPartial = 8,
};

// The four shares summed in the order excluded, metadata, contiguous, fragmented.
float CellFill(const MapCell& cell);

// 0 for an empty cell (fill 0 or less); else 1 excluded, 2 metadata,
// 3 contiguous, 4 fragmented: the largest share, ties going in that order.
int DominantCategory(const MapCell& cell);

// The tile of a cell: the full kind of its dominant category when the fill
// is at least 0.9, the partial kind below; kTileBlank for an empty cell.
int CellTileKind(const MapCell& cell);

// The category a record is drawn in. finished is true for OnFileFinished,
// whose result 1 (made contiguous) keeps a fragmented record out of red.
MapCategory RecordCategory(const FileRecord& record, bool finished, INT32 result);

// Receives the cells the accounting wants redrawn.
class MapCellPainter {
 public:
  virtual ~MapCellPainter() = default;
  // Draws cell index (0 to N - 1) with the tile kind.
  virtual void DrawCell(int index, int kind) = 0;
};

// What one hook call does to the cells.
struct MapRange {
  const FileRecord* record;
  ULONGLONG startVcn;
  ULONGLONG clusterCount;
  bool finished;  // true: OnFileFinished adds; false: OnFileStarted removes
  INT32 result;   // OnFileFinished's result
};

// Walks the record's runs from startVcn on for clusterCount clusters (an
// extent that begins before startVcn is passed over whole) and changes the
// shares of the cells they cover: P = totalClusters / N clusters per cell.
// The first and last cell of a run get their share changed and are redrawn
// with their tile; the cells between are drawn full (finished) or blank
// (started) without share changes. Cells outside 0 to N - 1 are left alone.
// Nothing happens for a record without clusters or a volume of 0 clusters.
void AccountMapRange(MapCell* cells, const MapGeometry& geometry, ULONGLONG totalClusters,
                     const MapRange& range, MapCellPainter& painter);
