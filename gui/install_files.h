// Files of the install folder, the settings value Path.
#pragma once

#include <string>

// The value Path as it is stored ("Q:\"); empty when it is missing.
std::u16string InstallFolder();

// The install folder followed by a backslash and name ("Q:\exclude.txt"),
// with no doubled backslash when Path ends in one; "\name" when Path is empty.
std::u16string InstallFolderFile(const std::u16string& name);
