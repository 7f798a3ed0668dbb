// The skin on the running toolkit: the style sheet for every window and the
// cluster map's tiles.
#pragma once

#include <array>

#include "pixel_buffer.h"

// Puts the skin's style sheet on the default screen. A failure leaves the
// windows unskinned; nothing is reported.
void ApplySkinStyle();

// The eight map tiles (kinds 1 to 8) from the skin's images; a tile that
// does not decode is plain white.
std::array<PixelBuffer, 8> LoadMapTiles();
