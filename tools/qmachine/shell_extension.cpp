/*
 * Registers the context-menu extension as two REG_SZ default values under HKEY_CLASSES_ROOT, each
 * written by SetClassesDefault, which creates the key when missing. The && skips the second write
 * once the first fails, so *error names the first key that could not be written.
 */
#include "shell_extension.h"

#include "quarn/utf16_convert.h"
#include "registry_names.h"
#include "win/errors.h"
#include "win/registry.h"

namespace qmachine {
namespace {

// Stores text as the default value of HKEY_CLASSES_ROOT\keyPath.
bool SetClassesDefault(const std::u16string& keyPath, const std::u16string& text, std::string* error) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    // The size counts the terminator: the 38-unit class id takes 78 bytes.
    status = RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  // status holds whichever step failed, the create or the write.
  if (status != ERROR_SUCCESS)
    *error = "cannot write HKCR\\" + quarn::Utf16ToUtf8(keyPath) + " in the registry (error " +
             std::to_string(status) + ")";
  return status == ERROR_SUCCESS;
}

}  // namespace

bool RegisterShellExtension(std::string* error) {
  const std::u16string classKey = std::u16string(u"CLSID\\") + kShellExtensionClassId + u"\\LocalServer32";
  return SetClassesDefault(kShellExtensionClsidKey, kShellExtensionClassId, error) &&
         SetClassesDefault(classKey, u"Q:\\QuarnFD.exe", error);
}

}  // namespace qmachine
