// The skin's PNG files as built into the program (generated from images/).
#pragma once

#include <cstddef>

struct SkinImageData {
  const char* name;  // the file name without ".png"
  const unsigned char* bytes;
  std::size_t size;
};

extern const SkinImageData kSkinImages[];
extern const unsigned kSkinImageCount;
