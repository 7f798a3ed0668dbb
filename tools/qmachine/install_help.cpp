/*
 * Writes each page of kHelpPages, byte for byte, into a folder named kHelpFileName inside the
 * given folder. It creates that folder first and stops at the first page that cannot be written.
 */
#include "install_help.h"

#include <fstream>
#include <system_error>

#include "help_pages.h"

namespace qmachine {

bool InstallHelp(const std::filesystem::path& folder, std::string* error) {
  const std::filesystem::path help = folder / kHelpFileName;
  std::error_code code;
  // create_directories also makes any missing parent folders, and an existing folder is no error.
  std::filesystem::create_directories(help, code);
  if (code) {
    *error = "cannot make the help folder " + help.string() + ": " + code.message();
    return false;
  }
  for (unsigned i = 0; i < kHelpPageCount; ++i) {
    const std::filesystem::path page = help / kHelpPages[i].name;
    std::ofstream out(page, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(kHelpPages[i].bytes), static_cast<std::streamsize>(kHelpPages[i].size));
    // Closing before the check makes a failed flush count as a failed write.
    out.close();
    if (!out) {
      *error = "cannot write the help page " + page.string();
      return false;
    }
  }
  return true;
}

}  // namespace qmachine
