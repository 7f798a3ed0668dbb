// The picture the cluster map draws into: rectangles and copies cut to the
// picture's edges, pixel for pixel.
#include <gtest/gtest.h>

#include "pixel_buffer.h"

namespace {

// A picture whose every pixel differs from its neighbours.
PixelBuffer Pattern(int width, int height) {
  PixelBuffer picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.FillRect(x, y, 1, 1, Rgb{static_cast<uint8_t>(x * 7 + 1), static_cast<uint8_t>(y * 11 + 2), 3});
  return picture;
}

struct Placement {
  int x, y, width, height;
};

// Places on a 20 × 10 picture: inside, over each edge and corner, outside,
// larger than the source, and empty.
const Placement kPlacements[] = {
    {4, 3, 12, 8}, {0, 0, 12, 8},   {-5, 2, 12, 8}, {14, 1, 12, 8}, {3, -6, 12, 8}, {3, 6, 12, 8},
    {-3, -2, 12, 8}, {15, 7, 12, 8}, {25, 2, 12, 8}, {2, 12, 12, 8}, {-12, 0, 12, 8}, {0, 0, 30, 30},
    {2, 2, 5, 3},   {2, 2, 0, 8},   {2, 2, 12, -1},
};

TEST(PixelBuffer, CopyIsCutToBothPictures) {
  const PixelBuffer tile = Pattern(12, 8);
  for (const Placement& p : kPlacements) {
    PixelBuffer picture(20, 10);
    picture.Copy(tile, p.x, p.y, p.width, p.height);
    const int width = std::min(p.width, tile.width()), height = std::min(p.height, tile.height());
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const bool covered = x >= p.x && x < p.x + width && y >= p.y && y < p.y + height;
        const Rgb expected = covered ? tile.At(x - p.x, y - p.y) : kWhite;
        ASSERT_EQ(picture.At(x, y), expected) << "copy to " << p.x << "," << p.y << " size " << p.width
                                              << "x" << p.height << ", pixel " << x << "," << y;
      }
  }
}

TEST(PixelBuffer, FillRectIsCutToThePicture) {
  const Rgb red{200, 0, 0};
  for (const Placement& p : kPlacements) {
    PixelBuffer picture(20, 10);
    picture.FillRect(p.x, p.y, p.width, p.height, red);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const bool covered = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
        ASSERT_EQ(picture.At(x, y), covered ? red : kWhite)
            << "fill at " << p.x << "," << p.y << " size " << p.width << "x" << p.height << ", pixel " << x
            << "," << y;
      }
  }
}

}  // namespace
