// The help that qmachine init puts into the install folder. No viewer of
// compiled help exists here, so the help file QuarnDefrag.chm is a folder of
// HTML pages of that name, opened at its index.html; a topic such as
// "QuarnDefrag.chm::/VSSCompatibility.html" is the page of that name in it.
#pragma once

#include <filesystem>
#include <string>

namespace qmachine {

// The help file's name in the install folder.
inline constexpr const char kHelpFileName[] = "QuarnDefrag.chm";

// Writes every help page into folder/QuarnDefrag.chm/ (made when missing),
// replacing older copies. Answers false with *error naming the file when a
// write fails.
bool InstallHelp(const std::filesystem::path& folder, std::string* error);

}  // namespace qmachine
