/*
 * Opens the key with full access, reads the value into the caller's buffer and terminates it after
 * the bytes read; failures leave it empty.
 */
#include "registry_string.h"

INT32 ReadRegistryString(HKEY root, const WCHAR* key, const WCHAR* value, WCHAR* buffer) {
  buffer[0] = 0;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return -1;
  DWORD bytes = (kRegistryStringChars - 1) * sizeof(WCHAR);
  LSTATUS read = RegQueryValueExW(opened, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(opened);
  if (read != ERROR_SUCCESS) {
    buffer[0] = 0;
    return -1;
  }
  buffer[bytes / sizeof(WCHAR)] = 0;
  return 0;
}
