// The skin's GTK style sheet: the light blue look of the suite's windows.
#pragma once

#include <string>

// The style sheet's text (GTK CSS), for a GtkCssProvider. barHeight: the
// progress bars' height in pixels of the screen, their frame included (the
// toolkit's own bar is a thin line).
std::string SkinStyleSheet(int barHeight);
