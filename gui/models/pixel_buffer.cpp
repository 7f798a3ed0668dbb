#include "pixel_buffer.h"

#include <algorithm>

PixelBuffer::PixelBuffer(int width, int height) {
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  rgb_.assign(static_cast<std::size_t>(width) * height * 3, 255);
}

Rgb PixelBuffer::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kWhite;
  const std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  return Rgb{p[0], p[1], p[2]};
}

void PixelBuffer::Put(int x, int y, Rgb colour) {
  std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  p[0] = colour.red;
  p[1] = colour.green;
  p[2] = colour.blue;
}

void PixelBuffer::FillRect(int x, int y, int width, int height, Rgb colour) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + width, width_), y1 = std::min(y + height, height_);
  for (int row = y0; row < y1; ++row)
    for (int column = x0; column < x1; ++column) Put(column, row, colour);
}

void PixelBuffer::HorizontalLine(int x0, int x1, int y, Rgb colour) {
  if (y < 0 || y >= height_) return;
  for (int x = std::max(x0, 0); x <= std::min(x1, width_ - 1); ++x) Put(x, y, colour);
}

void PixelBuffer::VerticalLine(int x, int y0, int y1, Rgb colour) {
  if (x < 0 || x >= width_) return;
  for (int y = std::max(y0, 0); y <= std::min(y1, height_ - 1); ++y) Put(x, y, colour);
}

void PixelBuffer::Copy(const PixelBuffer& source, int x, int y, int width, int height) {
  width = std::min({width, source.width_});
  height = std::min({height, source.height_});
  for (int row = 0; row < height; ++row) {
    int ty = y + row;
    if (ty < 0 || ty >= height_) continue;
    for (int column = 0; column < width; ++column) {
      int tx = x + column;
      if (tx < 0 || tx >= width_) continue;
      Put(tx, ty, source.At(column, row));
    }
  }
}
