// The skin's images: PNG files built into the program, decoded on demand.
#pragma once

#include <cstdint>
#include <vector>

// One decoded image: rows top to bottom, three bytes (red, green, blue) per
// pixel, and one byte of opacity per pixel when it was asked for.
struct SkinImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> alpha;  // empty unless decoded with its opacity
};

// Decodes the built-in image of that name (its file name without ".png",
// e.g. "tile_143") into image. False, with image left empty, when no image has
// that name or its PNG data does not decode.
bool LoadSkinImage(const char* name, SkinImage* image);
// The same with the image's opacity in image->alpha (icons drawn over any background).
bool LoadSkinImageWithAlpha(const char* name, SkinImage* image);
