// The cluster map's plain pictures shown by wxWidgets.
#pragma once

#include <wx/bitmap.h>

#include "pixel_buffer.h"

// A bitmap of the picture; an invalid bitmap for an empty picture.
wxBitmap BitmapFromPixels(const PixelBuffer& picture);
