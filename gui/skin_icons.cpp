/*
 * Turns decoded skin images, with their alpha, into wxWidgets bitmaps, and makes the program icon
 * from the image icon_128.
 */
#include "skin_icons.h"

#include <cstdlib>
#include <cstring>

#include <wx/image.h>

#include "skin_images.h"

wxBitmap SkinBitmap(const char* name) {
  SkinImage decoded;
  if (!LoadSkinImageWithAlpha(name, &decoded) || decoded.width <= 0 || decoded.height <= 0) return wxBitmap();
  // wxImage takes both blocks over and frees them with free().
  auto* rgb = static_cast<unsigned char*>(std::malloc(decoded.rgb.size()));
  auto* alpha = static_cast<unsigned char*>(std::malloc(decoded.alpha.size()));
  // Both blocks are freed if either allocation fails, because neither has been handed to wxImage
  // yet.
  if (rgb == nullptr || alpha == nullptr) {
    std::free(rgb);
    std::free(alpha);
    return wxBitmap();
  }
  std::memcpy(rgb, decoded.rgb.data(), decoded.rgb.size());
  std::memcpy(alpha, decoded.alpha.data(), decoded.alpha.size());
  wxImage image(decoded.width, decoded.height, rgb, alpha);
  return wxBitmap(image);
}

wxIcon ProgramIcon() {
  wxIcon icon;
  wxBitmap bitmap = SkinBitmap("icon_128");
  // An image that does not decode leaves the icon empty.
  if (bitmap.IsOk()) icon.CopyFromBitmap(bitmap);
  return icon;
}
