// A plain picture in memory: what the cluster map draws into and the window
// shows. Rows top to bottom, three bytes (red, green, blue) per pixel.
#pragma once

#include <cstdint>
#include <vector>

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kWhite{255, 255, 255};

class PixelBuffer {
 public:
  PixelBuffer() = default;
  // A width × height picture, all white; a side of 0 or less gives an empty one.
  PixelBuffer(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  const std::vector<std::uint8_t>& bytes() const { return rgb_; }

  // The pixel at (x, y); white outside the picture.
  Rgb At(int x, int y) const;
  // Fills the rectangle, cut to the picture.
  void FillRect(int x, int y, int width, int height, Rgb colour);
  // A one-pixel line from (x0, y) to (x1, y), the end point included, cut to the picture.
  void HorizontalLine(int x0, int x1, int y, Rgb colour);
  // The same from (x, y0) to (x, y1).
  void VerticalLine(int x, int y0, int y1, Rgb colour);
  // Copies the top-left width × height of source to (x, y), cut to both pictures.
  void Copy(const PixelBuffer& source, int x, int y, int width, int height);

 private:
  void Put(int x, int y, Rgb colour);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgb_;
};
