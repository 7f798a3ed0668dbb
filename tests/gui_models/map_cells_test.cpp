// The cluster map's cell accounting: shares, tiles and the cells each hook redraws.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "map_cells.h"

namespace {

// Remembers the last kind drawn into every cell, and every draw in order.
class RecordingPainter : public MapCellPainter {
 public:
  void DrawCell(int index, int kind) override {
    last[index] = kind;
    draws.push_back({index, kind});
  }
  std::map<int, int> last;
  std::vector<std::pair<int, int>> draws;
};

// A record whose runs are given as (lcn, length) pairs.
struct TestRecord {
  explicit TestRecord(std::vector<std::pair<ULONGLONG, ULONGLONG>> runs) {
    ULONGLONG vcn = 0;
    extents.resize(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      vcn += runs[i].second;
      extents[i] = Extent{runs[i].first, vcn, i + 1 < runs.size() ? &extents[i + 1] : nullptr};
      if (runs[i].first != kVirtualLcn) record.clusters += runs[i].second;
    }
    record.extents = extents.empty() ? nullptr : &extents[0];
    record.mftNumber = 100;
    record.openPath = path;
  }
  WCHAR path[32] = u"C:\\data\\file.bin";
  std::vector<Extent> extents;
  FileRecord record{};
};

MapGeometry Geometry(int columns, int rows) {
  MapGeometry g;
  g.columns = columns;
  g.rows = rows;
  g.cells = (rows - 1) * columns + 6;
  return g;
}

}  // namespace

TEST(MapCellTile, DominantCategoryTiesAndFill) {
  struct Case {
    MapCell cell;
    int dominant;
    int kind;
  } cases[] = {
      {{{0, 0, 0, 0}}, 0, kTileBlank},
      {{{0, 0, 0.3f, 0.3f}}, 1, kTileExcludedPartial},        // tie goes to excluded
      {{{0.2f, 0.2f, 0, 0.2f}}, 2, kTileMetadataPartial},     // then metadata
      {{{0.45f, 0.45f, 0, 0}}, 3, kTileContiguousFull},       // then contiguous; 0.9 is full
      {{{0.95f, 0, 0, 0}}, 4, kTileFragmentedFull},
      {{{0.5f, 0.1f, 0, 0}}, 4, kTileFragmentedPartial},
      {{{-0.01f, 0, 0, 0}}, 0, kTileBlank},                   // a share just below 0 after many changes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DominantCategory(c.cell), c.dominant);
    EXPECT_EQ(CellTileKind(c.cell), c.kind);
  }
}

TEST(MapCellCategory, RecordCategoriesInOrder) {
  TestRecord t({{10, 5}});
  FileRecord& r = t.record;
  EXPECT_EQ(RecordCategory(r, true, 0), kCategoryContiguous);
  r.fragmented = 1;
  EXPECT_EQ(RecordCategory(r, true, 0), kCategoryFragmented);
  EXPECT_EQ(RecordCategory(r, false, 1), kCategoryFragmented);  // the result counts only when finished
  EXPECT_EQ(RecordCategory(r, true, 1), kCategoryContiguous);
  r.defragmented = 1;
  EXPECT_EQ(RecordCategory(r, false, 0), kCategoryContiguous);
  std::u16string stream = u"C:\\data\\file.bin:alt:$DATA";
  r.openPath = stream.data();
  EXPECT_EQ(RecordCategory(r, true, 0), kCategoryMetadata);
  std::u16string driveOnly = u"C:";  // a colon before the first backslash is no stream
  r.openPath = driveOnly.data();
  EXPECT_EQ(RecordCategory(r, true, 0), kCategoryContiguous);
  r.openPath = nullptr;
  r.mftNumber = 5;
  EXPECT_EQ(RecordCategory(r, true, 0), kCategoryMetadata);
  r.excluded = 1;
  EXPECT_EQ(RecordCategory(r, true, 0), kCategoryExcluded);
}

TEST(MapAccounting, MillionClustersOnSeventyByFifty) {
  MapGeometry g = Geometry(70, 50);
  ASSERT_EQ(g.cells, 3436);
  std::vector<MapCell> cells(g.cells, MapCell{{0, 0, 0, 0}});
  TestRecord t({{0, 10}});
  RecordingPainter painter;
  AccountMapRange(cells.data(), g, 1000000, {&t.record, 0, 10, true, 0}, painter);
  EXPECT_NEAR(cells[0].share[kCategoryContiguous], 10.0 / (1000000.0 / 3436), 1e-6);
  EXPECT_NEAR(cells[0].share[kCategoryContiguous], 0.034, 0.0005);
  EXPECT_EQ(painter.last.at(0), kTileContiguousPartial);
  EXPECT_EQ(painter.draws.size(), 1u);
}

TEST(MapAccounting, RunAcrossCellsChangesOnlyItsEnds) {
  // 100 clusters per cell: cells 5.5 to 9.25 are clusters 550 to 925.
  MapGeometry g = Geometry(10, 10);
  ASSERT_EQ(g.cells, 96);
  std::vector<MapCell> cells(g.cells, MapCell{{0, 0, 0, 0}});
  TestRecord t({{550, 375}});
  RecordingPainter painter;
  AccountMapRange(cells.data(), g, 9600, {&t.record, 0, 375, true, 0}, painter);
  EXPECT_FLOAT_EQ(cells[5].share[kCategoryContiguous], 0.5f);
  for (int i = 6; i <= 8; ++i) {
    EXPECT_EQ(cells[i].share[kCategoryContiguous], 0.0f) << i;
    EXPECT_EQ(painter.last.at(i), kTileContiguousFull) << i;
  }
  EXPECT_NEAR(cells[9].share[kCategoryContiguous], 0.25f, 1e-5);
  EXPECT_EQ(painter.last.at(9), kTileContiguousPartial);
  EXPECT_EQ(painter.last.at(5), kTileContiguousPartial);

  // The file leaves: its end cells empty again and are drawn blank, the middle blank too.
  RecordingPainter leaving;
  AccountMapRange(cells.data(), g, 9600, {&t.record, 0, 375, false, 0}, leaving);
  for (int i = 5; i <= 9; ++i) EXPECT_EQ(leaving.last.at(i), kTileBlank) << i;
  EXPECT_NEAR(CellFill(cells[5]), 0.0f, 1e-6);
}

TEST(MapAccounting, WholeCellRunEndsOnAFullLastCell) {
  MapGeometry g = Geometry(10, 10);
  std::vector<MapCell> cells(g.cells, MapCell{{0, 0, 0, 0}});
  TestRecord t({{200, 300}});  // cells 2, 3, 4 exactly
  RecordingPainter painter;
  AccountMapRange(cells.data(), g, 9600, {&t.record, 0, 300, true, 0}, painter);
  EXPECT_FLOAT_EQ(cells[2].share[kCategoryContiguous], 1.0f);
  EXPECT_FLOAT_EQ(cells[4].share[kCategoryContiguous], 1.0f);
  EXPECT_EQ(cells[3].share[kCategoryContiguous], 0.0f);
  EXPECT_EQ(painter.last.at(4), kTileContiguousFull);
  EXPECT_EQ(painter.last.count(5), 0u);
}

TEST(MapAccounting, LaterPiecesOfAPieceByPieceMoveAreDrawn) {
  // Three runs of 100 clusters; the mover reports the range from vcn 100 on.
  // The walk must stop only at start + count, not when v - start >= count.
  MapGeometry g = Geometry(10, 10);
  std::vector<MapCell> cells(g.cells, MapCell{{0, 0, 0, 0}});
  TestRecord t({{1000, 100}, {3000, 100}, {5000, 100}});
  t.record.fragmented = 1;
  RecordingPainter painter;
  AccountMapRange(cells.data(), g, 9600, {&t.record, 100, 100, true, 0}, painter);
  EXPECT_FLOAT_EQ(cells[30].share[kCategoryFragmented], 1.0f);
  EXPECT_EQ(cells[10].share[kCategoryFragmented], 0.0f);  // before the range
  EXPECT_EQ(cells[50].share[kCategoryFragmented], 0.0f);  // after it
  RecordingPainter last;
  AccountMapRange(cells.data(), g, 9600, {&t.record, 200, 100, true, 0}, last);
  EXPECT_FLOAT_EQ(cells[50].share[kCategoryFragmented], 1.0f);
}

TEST(MapAccounting, NothingForEmptyRecordsVolumesAndOutsideCells) {
  MapGeometry g = Geometry(10, 10);
  std::vector<MapCell> cells(g.cells, MapCell{{0, 0, 0, 0}});
  RecordingPainter painter;
  TestRecord empty({});
  AccountMapRange(cells.data(), g, 9600, {&empty.record, 0, 10, true, 0}, painter);
  TestRecord t({{50, 10}});
  AccountMapRange(cells.data(), g, 0, {&t.record, 0, 10, true, 0}, painter);
  TestRecord virtualRun({{kVirtualLcn, 10}});
  AccountMapRange(cells.data(), g, 9600, {&virtualRun.record, 0, 10, true, 0}, painter);
  TestRecord beyond({{9550, 500}});  // from cell 95.5 on: only cell 95 is in the map
  AccountMapRange(cells.data(), g, 9600, {&beyond.record, 0, 500, true, 0}, painter);
  TestRecord far({{1ULL << 60, 10}});
  AccountMapRange(cells.data(), g, 9600, {&far.record, 0, 10, true, 0}, painter);
  ASSERT_EQ(painter.draws.size(), 1u);
  EXPECT_EQ(painter.draws[0].first, 95);
  EXPECT_FLOAT_EQ(cells[95].share[kCategoryContiguous], 0.5f);
}
