// QuarnDefragGUI: the suite's main window program.
#include "app.h"

wxIMPLEMENT_APP(CQuarnDefragApp);
