#include "settings.h"

#include <cstdlib>

#include "engine_strings.h"
#include "registry_names.h"
#include "engine_io.h"

namespace {

// The most characters whose size in bytes a DWORD holds.
constexpr DWORD kMaxTextChars = 0x7FFFFFFF;

// A key path in a run-time heap buffer of kKeyPathChars characters: prefix
// followed by rest. nullptr when there is no memory or the path does not fit
// (a cut path would name another key).
WCHAR* BuildKeyPath(const WCHAR* prefix, const WCHAR* rest) {
  WCHAR* path = AllocString(kKeyPathChars, nullptr);
  if (path == nullptr) return nullptr;
  if (JoinText(path, kKeyPathChars, prefix, rest) == 0) {
    std::free(path);
    return nullptr;
  }
  return path;
}

// Opens or creates root\path with full access; nullptr when it cannot.
HKEY OpenOrCreateKey(HKEY root, const WCHAR* path) {
  HKEY key = nullptr;
  return Io().openKey(root, path, 1, &key) == ERROR_SUCCESS ? key : nullptr;
}

// Reads valueName of the open key into buffer as text. The value's type is
// not looked at. A stored text ends at its stored length; one that fills the
// whole buffer without a terminator does not fit. Answers 1 when the buffer
// holds the value's text, 0 when it must take the default.
INT32 QueryText(HKEY key, const WCHAR* valueName, WCHAR* buffer, DWORD capacity) {
  if (capacity > kMaxTextChars) return 0;
  DWORD bytes = capacity * sizeof(WCHAR);
  if (Io().queryValue(key, valueName, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD chars = bytes / sizeof(WCHAR);
  if (chars > capacity) return 0;
  if (chars > 0 && buffer[chars - 1] == 0) return 1;
  if (chars == capacity) return 0;
  buffer[chars] = 0;
  return 1;
}

void ReadValue(HKEY root, const WCHAR* prefix, const WCHAR* rest, const WCHAR* valueName,
               WCHAR* buffer, DWORD capacity, const WCHAR* defaultText) {
  if (buffer == nullptr || capacity == 0) return;
  INT32 read = 0;
  WCHAR* path = BuildKeyPath(prefix, rest);
  if (path != nullptr) {
    HKEY key = OpenOrCreateKey(root, path);
    if (key != nullptr) {
      read = QueryText(key, valueName, buffer, capacity);
      Io().closeKey(key);
    }
    std::free(path);
  }
  if (read == 0) CopyTextBounded(buffer, capacity, defaultText);
}

void WriteValue(HKEY root, const WCHAR* prefix, const WCHAR* rest, const WCHAR* valueName,
                const WCHAR* text) {
  if (text == nullptr) return;
  WCHAR* path = BuildKeyPath(prefix, rest);
  if (path == nullptr) return;
  HKEY key = OpenOrCreateKey(root, path);
  if (key != nullptr) {
    DWORD bytes = static_cast<DWORD>((TextLength(text) + 1) * sizeof(WCHAR));
    Io().setValue(key, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
    Io().closeKey(key);
  }
  std::free(path);
}

}  // namespace

void ReadSetting(const WCHAR* subkey, const WCHAR* valueName, WCHAR* buffer, DWORD capacity,
                 const WCHAR* defaultText) {
  ReadValue(HKEY_LOCAL_MACHINE, kSettingsKey, subkey, valueName, buffer, capacity, defaultText);
}

void WriteSetting(const WCHAR* subkey, const WCHAR* valueName, const WCHAR* text) {
  WriteValue(HKEY_LOCAL_MACHINE, kSettingsKey, subkey, valueName, text);
}

void WriteMachineValue(const WCHAR* keyPath, const WCHAR* valueName, const WCHAR* text) {
  WriteValue(HKEY_LOCAL_MACHINE, u"", keyPath, valueName, text);
}

void WriteClassesRootValue(const WCHAR* keyPath, const WCHAR* valueName, const WCHAR* text) {
  WriteValue(HKEY_CLASSES_ROOT, u"", keyPath, valueName, text);
}

void ReadClassesRootValue(const WCHAR* keyPath, const WCHAR* valueName, WCHAR* buffer,
                          DWORD capacity, const WCHAR* defaultText) {
  ReadValue(HKEY_CLASSES_ROOT, u"", keyPath, valueName, buffer, capacity, defaultText);
}

LSTATUS DeleteRegistryValue(HKEY root, const WCHAR* keyPath, const WCHAR* valueName) {
  if (TextLength(keyPath) >= kKeyPathChars) return ERROR_FILENAME_EXCED_RANGE;
  WCHAR* path = BuildKeyPath(u"", keyPath);
  if (path == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  HKEY key = nullptr;
  LSTATUS status = Io().openKey(root, path, 1, &key);
  std::free(path);
  if (status != ERROR_SUCCESS) return status;
  Io().deleteValue(key, valueName);
  return Io().closeKey(key);
}

INT32 SettingsKeyExists(const WCHAR* subkey) {
  WCHAR* path = BuildKeyPath(kSettingsKey, subkey);
  if (path == nullptr) return 0;
  HKEY key = nullptr;
  LSTATUS status = Io().openKey(HKEY_LOCAL_MACHINE, path, 0, &key);
  std::free(path);
  if (status != ERROR_SUCCESS) return 0;
  Io().closeKey(key);
  return 1;
}
