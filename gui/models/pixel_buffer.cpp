#include "pixel_buffer.h"

#include <algorithm>
#include <cstring>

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
  if (x0 >= x1 || y0 >= y1) return;
  // The first row is filled pixel by pixel, the others copied from it.
  for (int column = x0; column < x1; ++column) Put(column, y0, colour);
  const std::uint8_t* first = &rgb_[(static_cast<std::size_t>(y0) * width_ + x0) * 3];
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
  for (int row = y0 + 1; row < y1; ++row)
    std::memcpy(&rgb_[(static_cast<std::size_t>(row) * width_ + x0) * 3], first, bytes);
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
  width = std::min(width, source.width_);
  height = std::min(height, source.height_);
  // The part of the target the copy covers, and where it starts in source.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + width, width_), y1 = std::min(y + height, height_);
  if (x0 >= x1 || y0 >= y1) return;
  // Each row of a tile is drawn with every cell of the map: one block copy
  // per row keeps a scan's hundreds of thousands of cells cheap.
  const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
  for (int row = y0; row < y1; ++row)
    std::memcpy(&rgb_[(static_cast<std::size_t>(row) * width_ + x0) * 3],
                &source.rgb_[(static_cast<std::size_t>(row - y) * source.width_ + (x0 - x)) * 3], bytes);
}
