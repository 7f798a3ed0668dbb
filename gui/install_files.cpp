/*
 * Reads the install folder from the settings and joins file names onto it.
 */
#include "install_files.h"

#include <vector>

#include <windows.h>

#include "registry_names.h"
#include "settings.h"

std::u16string InstallFolder() {
  std::vector<WCHAR> folder(32767);
  ReadSetting(kSubkeyNone, kValueInstallPath, folder.data(), static_cast<DWORD>(folder.size()), u"");
  // The string ends at the buffer's first null, so a missing value gives the empty default.
  return std::u16string(folder.data());
}

std::u16string InstallFolderFile(const std::u16string& name) {
  std::u16string path = InstallFolder();
  // "Q:\" loses its trailing backslash first, so joining gives "Q:\name" and not "Q:\\name".
  if (!path.empty() && path.back() == u'\\') path.pop_back();
  return path + u"\\" + name;
}
