// The help's HTML pages (programs/window/help/) as built into qmachine, which
// installs them as its installer would.
#pragma once

#include <cstddef>

namespace qmachine {

struct HelpPage {
  const char* name;  // the page's file name ("index.html")
  const unsigned char* bytes;
  std::size_t size;
};

extern const HelpPage kHelpPages[];
extern const unsigned kHelpPageCount;

}  // namespace qmachine
