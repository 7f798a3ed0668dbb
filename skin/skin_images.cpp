/*
 * Decodes the skin's built-in PNG images by name. A linear search in kSkinImages finds the data,
 * and libpng's simplified API decodes it to tightly packed RGB or RGBA. For RGBA, the interleaved
 * pixels are then split into separate rgb and alpha arrays. Both public loaders share one decoder
 * and differ only in the alpha request.
 */
#include "skin_images.h"

#include <png.h>

#include <cstring>

#include "skin_image_table.h"

namespace {

// The built-in data of that name; nullptr when there is none.
const SkinImageData* FindImageData(const char* name) {
  // When two entries share a name, the first one is used.
  for (unsigned i = 0; i < kSkinImageCount; ++i)
    if (std::strcmp(kSkinImages[i].name, name) == 0) return &kSkinImages[i];
  return nullptr;
}

// Decodes the named image as RGB, or as RGBA split into rgb and alpha.
bool DecodeSkinImage(const char* name, bool withAlpha, SkinImage* image) {
  *image = SkinImage();
  const SkinImageData* data = FindImageData(name);
  if (data == nullptr) return false;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, data->bytes, data->size) == 0) return false;
  // The format is set after the header is read, and finish_read converts to it; PNG_IMAGE_SIZE
  // below depends on it.
  png.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means packed rows. On failure, image stays empty because width and height
  // are not yet set.
  if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return false;
  }
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  if (!withAlpha) {
    image->rgb = std::move(pixels);
    return true;
  }
  // Example: a 2 by 3 image gives a count of 6, 24 decoded bytes, 18 rgb bytes and 6 alpha bytes.
  const size_t count = static_cast<size_t>(image->width) * image->height;
  image->rgb.resize(count * 3);
  image->alpha.resize(count);
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(&image->rgb[i * 3], &pixels[i * 4], 3);
    image->alpha[i] = pixels[i * 4 + 3];
  }
  return true;
}

}  // namespace

bool LoadSkinImage(const char* name, SkinImage* image) { return DecodeSkinImage(name, false, image); }

bool LoadSkinImageWithAlpha(const char* name, SkinImage* image) { return DecodeSkinImage(name, true, image); }
