// The skin's icons and small pictures as the toolkit's bitmaps: the program
// icon (128), the help icon (158) and the feature bullet (155), drawn with
// their transparency over any background.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

// The skin image of that name ("icon_128") with its opacity; an invalid
// bitmap when it does not decode.
wxBitmap SkinBitmap(const char* name);

// Icon 128, the programs' window icon.
wxIcon ProgramIcon();
