// What qmachine init puts into the install folder, as the suite's installer
// would: the suite's programs, so that `Path`\QuarnDefragS.exe and the like
// are the programs the others start.
#pragma once

#include <filesystem>
#include <string>

namespace qmachine {

// Copies each program of the suite that is built into the folder as
// NAME.exe (replacing an older copy). A program is looked for beside
// qmachine itself, then where the build tree keeps it; one that is not built
// is left out. Answers false with *error when a copy fails.
bool InstallSuitePrograms(const std::filesystem::path& folder, std::string* error);

}  // namespace qmachine
