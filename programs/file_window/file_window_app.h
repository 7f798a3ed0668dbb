// CQuarnFDApp: the file window program's start-up: the pre-run check and
// its messages, the skin, then the one file window until it ends.
#pragma once

#include <string>
#include <vector>

#include <wx/app.h>

class CQuarnFDApp : public wxApp {
 public:
  // Always false: the program ends when its window has ended.
  bool OnInit() override;
};

// The pre-run check at start: codes 4, 3 and 6 show their message (the
// information icon) and answer false; every other answer, true.
bool FileWindowStartUpCheck();

// The words of the process's command line, the program's name first; empty
// when the line cannot be split.
std::vector<std::u16string> ProcessCommandWords();
