// The Windows form of a list of words, as GetCommandLineW builds it.
#pragma once

#include <string>
#include <vector>

namespace quarn {

// Joins the words with blanks, quoting each so that CommandLineToArgvW splits
// the line into exactly these words. The first word (the program) cannot hold
// a quote under the Windows rules; quotes in it are dropped.
std::u16string QuoteCommandLine(const std::vector<std::u16string>& words);

}  // namespace quarn
