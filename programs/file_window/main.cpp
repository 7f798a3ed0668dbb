// QuarnFD: the file window, started with the files, folders or drives to
// defragment. Its exit code is 0 however it ends.
#include <wx/app.h>

#include "file_window_app.h"

wxIMPLEMENT_APP_NO_MAIN(CQuarnFDApp);

int main(int argc, char** argv) {
  wxEntry(argc, argv);
  return 0;
}
