// The settings store: REG_SZ values under HKEY_LOCAL_MACHINE\<kSettingsKey>
// (common/registry_names.h) and a few values outside it. Opening a key
// creates it when it is missing. No function reports a failure: a read that
// fails for any reason gives the caller's default, a write that fails does
// nothing.
#pragma once

#include <windows.h>

// Capacity, in characters, of a key path built by these functions.
inline constexpr DWORD kKeyPathChars = 1024;

// Reads settings key + subkey \ valueName into buffer (capacity characters,
// terminator included). The default, cut to the capacity, when the key
// cannot be opened, the value is missing or unreadable, or it does not fit.
void ReadSetting(const WCHAR* subkey, const WCHAR* valueName, WCHAR* buffer, DWORD capacity,
                 const WCHAR* defaultText);

// Stores text as REG_SZ (terminator included) under settings key + subkey.
void WriteSetting(const WCHAR* subkey, const WCHAR* valueName, const WCHAR* text);

// As WriteSetting for an absolute key path under HKEY_LOCAL_MACHINE.
void WriteMachineValue(const WCHAR* keyPath, const WCHAR* valueName, const WCHAR* text);

// Opens or creates root\keyPath and deletes the value (a missing value is no
// error). Answers the result of closing the key, or the error that kept the
// key from opening.
LSTATUS DeleteRegistryValue(HKEY root, const WCHAR* keyPath, const WCHAR* valueName);

// As WriteSetting for a key path under HKEY_CLASSES_ROOT.
void WriteClassesRootValue(const WCHAR* keyPath, const WCHAR* valueName, const WCHAR* text);

// As ReadSetting for a key path under HKEY_CLASSES_ROOT.
void ReadClassesRootValue(const WCHAR* keyPath, const WCHAR* valueName, WCHAR* buffer,
                          DWORD capacity, const WCHAR* defaultText);

// 1 when settings key + subkey exists and opens with full access (nothing
// is created), else 0.
INT32 SettingsKeyExists(const WCHAR* subkey);
