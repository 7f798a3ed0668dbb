// The cluster map's geometry and pictures: the grid, the tiles, the stored maps.
#include <gtest/gtest.h>

#include "cluster_map_canvas.h"
#include "map_cells.h"
#include "map_geometry.h"
#include "skin_images.h"

namespace {

// Tiles of one plain colour each, so that a drawn cell tells its kind.
std::array<PixelBuffer, 8> PlainTiles() {
  std::array<PixelBuffer, 8> tiles;
  for (int i = 0; i < 8; ++i) {
    tiles[i] = PixelBuffer(12, 8);
    tiles[i].FillRect(0, 0, 12, 8, Rgb{static_cast<uint8_t>(10 * (i + 1)), 0, 0});
  }
  return tiles;
}

}  // namespace

TEST(MapGeometry, FromThePageSize) {
  struct Case {
    int w, h, columns, rows, mapHeight, cells;
  } cases[] = {
      {855, 410, 69, 50, 394, 3387},
      {855, 16, 69, 5, 8, 282},   // (16 - 5) / 8 = 1 becomes 5: H = 16 - 16 / 2
      {3, 3, 5, 5, 2, 26},        // a page of a few pixels
      {0, 0, 5, 5, 0, 26},
  };
  for (const Case& c : cases) {
    MapGeometry g = ComputeMapGeometry(c.w, c.h);
    EXPECT_EQ(g.columns, c.columns) << c.w << "x" << c.h;
    EXPECT_EQ(g.rows, c.rows) << c.w << "x" << c.h;
    EXPECT_EQ(g.mapHeight, c.mapHeight) << c.w << "x" << c.h;
    EXPECT_EQ(g.cells, c.cells) << c.w << "x" << c.h;
  }
  EXPECT_EQ(ComputeMapGeometry(855, 410).columns + 2, 71);  // cells per picture row
  MapGeometry huge = ComputeMapGeometry(8000, 6000);
  EXPECT_LE(huge.cells, kMapCellCapacity);
  EXPECT_EQ(huge.columns, 664);
}

TEST(MapCanvas, ResetDrawsTheEmptyGridAndStoredMaps) {
  ClusterMapCanvas canvas(PlainTiles());
  EXPECT_FALSE(canvas.IsSetUp());
  canvas.Reset(855, 410, 3);
  ASSERT_TRUE(canvas.IsSetUp());
  PixelBuffer picture = canvas.Snapshot();
  EXPECT_EQ(picture.width(), 855);
  EXPECT_EQ(picture.height(), 394);
  EXPECT_EQ(picture.At(0, 0), kGridColour);
  EXPECT_EQ(picture.At(5, 8), kGridColour);   // h / R = 8: second horizontal line
  EXPECT_EQ(picture.At(12, 3), kGridColour);  // w / C = 12: second vertical line
  EXPECT_EQ(picture.At(5, 3), kWhite);
  EXPECT_EQ(picture.At(12, 390), kGridColour);
  EXPECT_EQ(picture.At(12, 391), kWhite);     // vertical lines stop 3 pixels above H

  // Rows 0 to 2 have the empty grid stored, row 3 nothing: loading row 3
  // leaves a drawn tile in place, loading row 2 wipes it.
  MapGeometry g = canvas.geometry();
  canvas.DrawMapCell(g.CellX(72), g.CellY(72), kTileFragmentedFull);
  const PixelBuffer drawn = canvas.Snapshot();
  ASSERT_NE(drawn.bytes(), picture.bytes());
  canvas.LoadStoredMap(3);
  EXPECT_EQ(canvas.Snapshot().bytes(), drawn.bytes());
  canvas.LoadStoredMap(2);
  EXPECT_EQ(canvas.Snapshot().bytes(), picture.bytes());
}

TEST(MapCanvas, TilesStoredMapsAndTheirLimits) {
  ClusterMapCanvas canvas(PlainTiles());
  canvas.Reset(855, 410, 60);
  MapGeometry g = canvas.geometry();
  canvas.DrawMapCell(g.CellX(72), g.CellY(72), kTileFragmentedFull);
  PixelBuffer picture = canvas.Snapshot();
  EXPECT_EQ(picture.At(12, 8), (Rgb{50, 0, 0}));
  EXPECT_EQ(picture.At(22, 14), (Rgb{50, 0, 0}));  // the tile's 11 x 7
  EXPECT_NE(picture.At(23, 9), (Rgb{50, 0, 0}));   // the gap column is not drawn
  canvas.DrawMapCell(0, 51 * 8, kTileContiguousFull);  // row 51 is past R = 50
  EXPECT_EQ(canvas.Snapshot().bytes(), picture.bytes());

  canvas.StoreMap(1);
  canvas.StoreMap(55);  // beyond the 50 stored maps
  canvas.DrawMapCell(g.CellX(72), g.CellY(72), kTileBlank);
  EXPECT_EQ(canvas.Snapshot().At(12, 8), kWhite);
  canvas.LoadStoredMap(1);
  EXPECT_EQ(canvas.Snapshot().At(12, 8), (Rgb{50, 0, 0}));
  canvas.LoadStoredMap(55);  // nothing was stored there
  EXPECT_EQ(canvas.Snapshot().At(12, 8), (Rgb{50, 0, 0}));
}

// A cell drawn again with the kind it showed before something else drew
// over it shows that kind again, whatever drew over it.
TEST(MapCanvas, ACellDrawnAgainAfterOtherDrawingShowsItsTile) {
  const Rgb fragmented{50, 0, 0};
  struct Case {
    const char* name;
    void (*drawOver)(ClusterMapCanvas&, const MapGeometry&);
  } cases[] = {
      {"the empty grid", [](ClusterMapCanvas& c, const MapGeometry&) { c.DrawEmptyGrid(); }},
      {"a reset", [](ClusterMapCanvas& c, const MapGeometry&) { c.Reset(855, 410, 2); }},
      {"a stored map", [](ClusterMapCanvas& c, const MapGeometry&) { c.LoadStoredMap(0); }},
      {"a tile off the pitch",
       [](ClusterMapCanvas& c, const MapGeometry& g) {
         c.DrawMapCell(g.CellX(72) + 5, g.CellY(72) + 3, kTileContiguousFull);
       }},
      {"a blank cell", [](ClusterMapCanvas& c, const MapGeometry& g) {
         c.DrawMapCell(g.CellX(72), g.CellY(72), kTileBlank);
       }},
  };
  for (const Case& test : cases) {
    ClusterMapCanvas canvas(PlainTiles());
    canvas.Reset(855, 410, 2);
    const MapGeometry g = canvas.geometry();
    canvas.DrawMapCell(g.CellX(72), g.CellY(72), kTileFragmentedFull);
    test.drawOver(canvas, g);
    canvas.DrawMapCell(g.CellX(72), g.CellY(72), kTileFragmentedFull);
    const PixelBuffer picture = canvas.Snapshot();
    for (int y = 0; y < kTileHeight; ++y)
      for (int x = 0; x < kTileWidth; ++x)
        ASSERT_EQ(picture.At(g.CellX(72) + x, g.CellY(72) + y), fragmented)
            << "after " << test.name << ", pixel " << x << "," << y;
  }
}

TEST(MapCanvas, TinyMapsFinishWithoutDrawing) {
  for (int size = 1; size <= 4; ++size) {
    ClusterMapCanvas canvas(PlainTiles());
    canvas.Reset(size, size, 1);
    canvas.DrawEmptyGrid();
    EXPECT_TRUE(canvas.IsSetUp());
  }
}

TEST(SkinTiles, EveryTileDecodesInItsColour) {
  struct Tile {
    const char* name;
    Rgb average;
  } tiles[] = {
      {"tile_143", {0x66, 0xA7, 0xCE}}, {"tile_144", {0xAD, 0xD0, 0xE5}},
      {"tile_145", {0xE8, 0x58, 0x58}}, {"tile_146", {0xF7, 0x8B, 0x8B}},
      {"tile_147", {0xB7, 0xC0, 0x54}}, {"tile_148", {0xE8, 0xE5, 0x54}},
      {"tile_149", {0x7B, 0xAA, 0x64}}, {"tile_150", {0xAC, 0xCD, 0x9B}},
  };
  for (const Tile& t : tiles) {
    SkinImage image;
    ASSERT_TRUE(LoadSkinImage(t.name, &image)) << t.name;
    ASSERT_EQ(image.width, 12);
    ASSERT_EQ(image.height, 8);
    int sum[3] = {0, 0, 0};
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 11; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += image.rgb[(y * 12 + x) * 3 + c];
    EXPECT_NEAR(sum[0] / 77.0, t.average.red, 2.0) << t.name;
    EXPECT_NEAR(sum[1] / 77.0, t.average.green, 2.0) << t.name;
    EXPECT_NEAR(sum[2] / 77.0, t.average.blue, 2.0) << t.name;
  }
  SkinImage missing;
  EXPECT_FALSE(LoadSkinImage("tile_999", &missing));
  EXPECT_TRUE(missing.rgb.empty());
}
