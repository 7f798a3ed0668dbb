// QuarnADT: the tray program. No command line, no visible window; its exit
// code is 0 however it ends.
#include <wx/app.h>

#include "tray_app.h"

wxIMPLEMENT_APP_NO_MAIN(CQuarnADTApp);

int main(int argc, char** argv) {
  wxEntry(argc, argv);
  return 0;
}
