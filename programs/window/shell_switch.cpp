/*
 * Turns the shell menu on by copying the extension's class id into three handler keys, and off by
 * deleting them; whether it is on is read from the files key alone.
 */
#include "shell_switch.h"

#include <windows.h>

#include "registry_names.h"
#include "settings.h"

namespace {

constexpr const WCHAR* kHandlerKeys[] = {kFileMenuHandlerKey, kDriveMenuHandlerKey, kFolderMenuHandlerKey};

}  // namespace

bool ShellSwitchIsOn() {
  WCHAR handler[1024];
  ReadClassesRootValue(kFileMenuHandlerKey, u"", handler, 1024, u"");
  return handler[0] != 0;
}

ShellSwitchOutcome ApplyShellSwitch(bool on) {
  WCHAR classId[1024];
  ReadClassesRootValue(kShellExtensionClsidKey, u"", classId, 1024, u"");
  if (!on) {
    for (const WCHAR* key : kHandlerKeys) RegDeleteKeyW(HKEY_CLASSES_ROOT, key);
    return ShellSwitchOutcome::kSwitchedOff;
  }
  // The class id is checked only when switching on; switching off needs none.
  if (classId[0] == 0) return ShellSwitchOutcome::kNotInstalled;
  for (const WCHAR* key : kHandlerKeys) WriteClassesRootValue(key, u"", classId);
  return ShellSwitchOutcome::kSwitchedOn;
}
