/*
 * Turns a file's runs into shares of map cells and picks the tile each touched cell shows.
 * AccountMapRange scales each run's logical cluster number and length by clusters per cell,
 * changes the shares of the run's first and last cell through ChangeCell, which redraws from
 * CellTileKind, and paints the cells between straight through the painter. The shares live in the
 * caller's array between calls, a started call taking away what a finished call added.
 */
#include "map_cells.h"

#include "engine_strings.h"
#include "record_path.h"

float CellFill(const MapCell& cell) {
  return cell.share[kCategoryExcluded] + cell.share[kCategoryMetadata] +
         cell.share[kCategoryContiguous] + cell.share[kCategoryFragmented];
}

int DominantCategory(const MapCell& cell) {
  if (CellFill(cell) <= 0.0f) return 0;
  const float* s = cell.share;
  auto is_largest = [s](int index) {
    for (int other = 0; other < 4; ++other)
      if (s[index] < s[other]) return false;
    return true;
  };
  if (is_largest(kCategoryExcluded)) return 1;
  if (is_largest(kCategoryMetadata)) return 2;
  if (is_largest(kCategoryContiguous)) return 3;
  return 4;
}

int CellTileKind(const MapCell& cell) {
  static constexpr int kFullKind[] = {kTileBlank, kTileExcludedFull, kTileMetadataFull,
                                      kTileContiguousFull, kTileFragmentedFull};
  int dominant = DominantCategory(cell);
  if (dominant == 0) return kTileBlank;
  // Partial kinds sit one above full ones: fill 0.5 with excluded largest gives 3 + 1 = 4, the
  // excluded partial tile.
  return CellFill(cell) >= 0.9f ? kFullKind[dominant] : kFullKind[dominant] + 1;
}

namespace {

int FullTileOf(MapCategory category) {
  switch (category) {
    case kCategoryExcluded: return kTileExcludedFull;
    case kCategoryMetadata: return kTileMetadataFull;
    case kCategoryFragmented: return kTileFragmentedFull;
    default: return kTileContiguousFull;
  }
}

// Changes one cell's share and redraws it; a cell outside the map is left alone.
void ChangeCell(MapCell* cells, int cellCount, int index, MapCategory category, float amount,
                bool finished, MapCellPainter& painter) {
  if (index < 0 || index >= cellCount) return;
  MapCell& cell = cells[index];
  cell.share[category] += finished ? amount : -amount;
  int kind = CellTileKind(cell);
  // An emptied cell is cleared when a file leaves it; a finished hook that
  // leaves a cell empty keeps its picture.
  if (kind == kTileBlank && finished) return;
  painter.DrawCell(index, kind);
}

}  // namespace

MapCategory RecordCategory(const FileRecord& record, bool finished, INT32 result) {
  if (record.excluded == 1) return kCategoryExcluded;
  if (record.mftNumber < 16 || PathHasStreamPart(&record) == 1) return kCategoryMetadata;
  // Result 1 of a finished call draws a record still marked fragmented as contiguous.
  if (record.fragmented != 0 && record.defragmented != 1 && !(finished && result == 1))
    return kCategoryFragmented;
  return kCategoryContiguous;
}

void AccountMapRange(MapCell* cells, const MapGeometry& geometry, ULONGLONG totalClusters,
                     const MapRange& range, MapCellPainter& painter) {
  const FileRecord& record = *range.record;
  if (record.clusters == 0 || totalClusters == 0 || geometry.cells <= 0) return;
  const double perCell = static_cast<double>(totalClusters) / geometry.cells;
  const MapCategory category = RecordCategory(record, range.finished, range.result);
  // The range ends at startVcn + clusterCount; a count that reaches past the
  // largest cluster number means "to the end of the file".
  const ULONGLONG end = range.clusterCount > ~0ULL - range.startVcn
                            ? ~0ULL
                            : range.startVcn + range.clusterCount;
  ULONGLONG vcn = 0;
  for (const Extent* extent = record.extents; extent != nullptr; extent = extent->next) {
    // An extent that starts before end is taken whole, even where it reaches past end.
    if (vcn >= end) break;
    // vcn follows nextVcn, the first virtual cluster after each extent, so skipped and virtual
    // extents still move it on.
    if (vcn < range.startVcn) {
      vcn = extent->nextVcn;
      continue;
    }
    ULONGLONG length = extent->nextVcn - vcn;
    vcn = extent->nextVcn;
    if (extent->lcn == kVirtualLcn) continue;
    // Example: 1000 clusters over 100 cells gives 10 a cell; lcn 25 and length 30 give position
    // 2.5 and 3.0 cells long.
    double position = static_cast<double>(extent->lcn) / perCell;
    double cellsLong = static_cast<double>(length) / perCell;
    // A run that starts past the last cell changes nothing; one that reaches
    // past it is cut there (so that no cell number overflows).
    if (position >= geometry.cells) continue;
    if (cellsLong > geometry.cells) cellsLong = geometry.cells + 1.0;
    int first = static_cast<int>(position);
    double fraction = position - first;
    float fractionF = static_cast<float>(fraction);
    double rest = 0;
    // A run ending inside its first cell changes that cell alone; otherwise, in the example, cell
    // 2 takes 0.5 and 2.5 cells remain.
    if (1.0 - fraction > cellsLong) {
      ChangeCell(cells, geometry.cells, first, category, static_cast<float>(cellsLong),
                 range.finished, painter);
    } else {
      ChangeCell(cells, geometry.cells, first, category, 1.0f - fractionF, range.finished, painter);
      rest = cellsLong - (1.0f - fractionF);
    }
    if (rest <= 0) continue;
    double whole = static_cast<double>(static_cast<long long>(rest));
    int last;
    // A rest of 2.5 puts the last cell at 2 + 1 + 2 = 5 with share 0.5; a whole rest, as lcn 20
    // and length 30 give, ends at cell 2 + 2 = 4 with a full share.
    if (rest > whole) {
      last = first + 1 + static_cast<int>(whole);
      ChangeCell(cells, geometry.cells, last, category, static_cast<float>(rest - whole),
                 range.finished, painter);
    } else {
      last = first + static_cast<int>(whole);
      ChangeCell(cells, geometry.cells, last, category, 1.0f, range.finished, painter);
    }
    // Cells 3 and 4 of the example lie wholly inside the run, so their picture is set without
    // touching their shares.
    int middleKind = range.finished ? FullTileOf(category) : kTileBlank;
    for (int index = first + 1; index < last; ++index)
      if (index >= 0 && index < geometry.cells) painter.DrawCell(index, middleKind);
  }
}
