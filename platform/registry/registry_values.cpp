// Registry values: reading, writing, deleting and enumerating them (declared
// in win/registry.h). Data is kept and answered as the exact bytes given.

#include <cstring>

#include "registry/registry_handles.h"
#include "registry/registry_paths.h"
#include "registry/registry_store.h"
#include "win/errors.h"
#include "win/registry.h"

using quarn::registry::KeyRef;
using quarn::registry::NameOf;
using quarn::registry::ResolveKey;
using quarn::registry::TransactOnKey;
using quarn::registry::ValueRecord;

namespace {

// Hands a value's type and data to the caller's optional outputs. With no
// buffer only the size is answered; a buffer that is too small gets nothing
// and *lpcbData the size needed.
LSTATUS AnswerData(const ValueRecord& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  DWORD size = static_cast<DWORD>(value.data.size());
  if (lpType != nullptr) *lpType = value.type;
  if (lpcbData == nullptr) return ERROR_SUCCESS;
  if (lpData != nullptr && *lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (lpData != nullptr && size > 0) std::memcpy(lpData, value.data.data(), size);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  KeyRef key;
  LSTATUS status = ResolveKey(hKey, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  ValueRecord value;
  status = TransactOnKey(key, false, [&]() {
    return key.store->GetValue(key.id, NameOf(lpValueName), &value);
  });
  if (status != ERROR_SUCCESS) return status;
  return AnswerData(value, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  KeyRef key;
  LSTATUS status = ResolveKey(hKey, KEY_SET_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  return TransactOnKey(key, true, [&]() {
    return key.store->PutValue(key.id, NameOf(lpValueName), dwType, lpData, cbData);
  });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  KeyRef key;
  LSTATUS status = ResolveKey(hKey, KEY_SET_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  return TransactOnKey(key, true, [&]() {
    return key.store->RemoveValue(key.id, NameOf(lpValueName));
  });
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD /*lpReserved*/,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  KeyRef key;
  LSTATUS status = ResolveKey(hKey, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  ValueRecord value;
  status = TransactOnKey(key, false, [&]() {
    return key.store->ValueAt(key.id, dwIndex, &value);
  });
  if (status != ERROR_SUCCESS) return status;

  // Both sizes are answered when either part does not fit, so that one
  // retry with both buffers grown succeeds.
  bool nameFits = value.name.size() + 1 <= *lpcchValueName;
  bool dataFits = lpData == nullptr || lpcbData == nullptr || value.data.size() <= *lpcbData;
  if (!nameFits || !dataFits) {
    *lpcchValueName = static_cast<DWORD>(value.name.size() + 1);
    if (lpType != nullptr) *lpType = value.type;
    if (lpcbData != nullptr) *lpcbData = static_cast<DWORD>(value.data.size());
    return ERROR_MORE_DATA;
  }
  value.name.copy(lpValueName, value.name.size());
  lpValueName[value.name.size()] = u'\0';
  *lpcchValueName = static_cast<DWORD>(value.name.size());
  return AnswerData(value, lpType, lpData, lpcbData);
}
