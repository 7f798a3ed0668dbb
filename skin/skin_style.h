// The skin's GTK style sheet: the light blue look of the suite's windows.
#pragma once

// The style sheet's text (GTK CSS), for a GtkCssProvider.
const char* SkinStyleSheet();
