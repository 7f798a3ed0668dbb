/*
 * Reads the background colour that the GTK style context gives a wxWidgets window in its normal
 * state, and packs it into one integer.
 */
#include "style_background.h"

#include <gtk/gtk.h>

#include <wx/window.h>

namespace quarn_test {

unsigned StyleBackground(wxWindow* window) {
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(gtk_widget_get_style_context(window->GetHandle()), GTK_STATE_FLAG_NORMAL,
                        "background-color", &colour, nullptr);
  if (colour == nullptr) return 0;
  // Each 0..1 channel is rounded to 0..255: red 1.0, green 0.5, blue 0 gives 255, 128, 0, which is
  // 0xFF8000. A black background also reads 0.
  auto channel = [](double value) { return static_cast<unsigned>(value * 255 + 0.5); };
  unsigned rgb = channel(colour->red) << 16 | channel(colour->green) << 8 | channel(colour->blue);
  gdk_rgba_free(colour);
  return rgb;
}

}  // namespace quarn_test
