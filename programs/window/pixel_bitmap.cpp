#include "pixel_bitmap.h"

#include <cstdlib>
#include <cstring>

#include <wx/image.h>

wxBitmap BitmapFromPixels(const PixelBuffer& picture) {
  if (picture.empty()) return wxBitmap();
  // wxImage takes the pixels over and frees them with free().
  auto* data = static_cast<unsigned char*>(std::malloc(picture.bytes().size()));
  if (data == nullptr) return wxBitmap();
  std::memcpy(data, picture.bytes().data(), picture.bytes().size());
  wxImage image(picture.width(), picture.height(), data);
  return wxBitmap(image);
}
