// What qmachine init records of the shell's context-menu extension, as the
// extension's own registration would on Windows: its class id, and the
// program it starts with the selected files, folders and drives. No desktop
// file manager of the host reads these keys; the main window's switch needs
// the class id to offer the file window.
#pragma once

#include <string>

namespace qmachine {

// The extension's class id.
inline constexpr const char16_t kShellExtensionClassId[] = u"{6F0C2B7E-4D1A-4E83-9B52-A7C3E1D08F64}";

// Writes, under HKEY_CLASSES_ROOT, QuarnDefrag.ShellExt\Clsid = the class id
// and CLSID\{class id}\LocalServer32 = "Q:\QuarnFD.exe". Answers false with
// *error (naming the key) when a key cannot be written.
bool RegisterShellExtension(std::string* error);

}  // namespace qmachine
