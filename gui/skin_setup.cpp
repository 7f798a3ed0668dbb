/*
 * Puts the skin's CSS on the default GDK screen and reads the eight cluster-map tiles into 12 × 8
 * pixel buffers.
 */
#include "skin_setup.h"

#include <gtk/gtk.h>

#include <string>

#include "screen_scaler.h"
#include "skin_images.h"
#include "skin_style.h"

void ApplySkinStyle() {
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  // 15 is scaled for the screen's vertical DPI: at 144 DPI it becomes 22.5, rounded to 23.
  const std::string sheet = SkinStyleSheet(scaleY(15));
  if (gtk_css_provider_load_from_data(provider, sheet.c_str(), -1, nullptr))
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to an added provider, so this unref ends only this
  // function's hold.
  g_object_unref(provider);
}

std::array<PixelBuffer, 8> LoadMapTiles() {
  // Kinds 1 to 8: contiguous full and partial (143, 144), excluded (149,
  // 150), fragmented (145, 146), metadata (147, 148).
  static constexpr int kResource[8] = {143, 144, 149, 150, 145, 146, 147, 148};
  std::array<PixelBuffer, 8> tiles;
  for (int i = 0; i < 8; ++i) {
    SkinImage image;
    std::string name = "tile_" + std::to_string(kResource[i]);
    // Each tile starts white, so a missing or smaller image leaves the rest white, and only the
    // top-left 12 × 8 of a larger one is used.
    tiles[i] = PixelBuffer(12, 8);
    if (!LoadSkinImage(name.c_str(), &image)) continue;
    for (int y = 0; y < image.height && y < 8; ++y)
      for (int x = 0; x < image.width && x < 12; ++x) {
        // Three bytes per pixel, row after row, with rows image.width pixels long.
        const auto* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        tiles[i].FillRect(x, y, 1, 1, Rgb{p[0], p[1], p[2]});
      }
  }
  return tiles;
}
