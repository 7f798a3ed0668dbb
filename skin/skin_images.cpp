#include "skin_images.h"

#include <png.h>

#include <cstring>

#include "skin_image_table.h"

namespace {

// The built-in data of that name; nullptr when there is none.
const SkinImageData* FindImageData(const char* name) {
  for (unsigned i = 0; i < kSkinImageCount; ++i)
    if (std::strcmp(kSkinImages[i].name, name) == 0) return &kSkinImages[i];
  return nullptr;
}

}  // namespace

bool LoadSkinImage(const char* name, SkinImage* image) {
  *image = SkinImage();
  const SkinImageData* data = FindImageData(name);
  if (data == nullptr) return false;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, data->bytes, data->size) == 0) return false;
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return false;
  }
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->rgb = std::move(pixels);
  return true;
}
