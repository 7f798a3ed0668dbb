// Registry keys: creating, opening, deleting, enumerating and closing them
// (declared in win/registry.h).

#include <vector>

#include "registry/registry_handles.h"
#include "registry/registry_paths.h"
#include "registry/registry_store.h"
#include "win/errors.h"
#include "win/registry.h"

using quarn::registry::KeyId;
using quarn::registry::KeyRef;
using quarn::registry::ResolveKey;
using quarn::registry::Store;
using quarn::registry::TransactOnKey;

namespace {

// Walks the levels below start; *found is 0 when a level is missing, and
// *missingFrom then tells the first missing level.
LSTATUS Walk(Store& store, KeyId start, const std::vector<std::u16string>& levels, KeyId* found,
             size_t* missingFrom) {
  // An empty levels list answers start itself. With levels {"A","B"}, where A exists and B does
  // not, found is 0 and missingFrom is 1.
  KeyId key = start;
  for (size_t i = 0; i < levels.size(); ++i) {
    KeyId child = 0;
    LSTATUS status = store.FindChild(key, levels[i], &child);
    // A store failure ends the walk and leaves *found and *missingFrom as they were.
    if (status != ERROR_SUCCESS) return status;
    if (child == 0) {
      *found = 0;
      *missingFrom = i;
      return ERROR_SUCCESS;
    }
    key = child;
  }
  *found = key;
  *missingFrom = levels.size();
  return ERROR_SUCCESS;
}

// The key a subkey path names below hKey, read in one transaction: *parent
// is hKey resolved, *levels the path's names, *found 0 when a level is
// missing. ERROR_BAD_PATHNAME for a path that names no key, else the
// handle's or the store's error.
LSTATUS FindSubKey(HKEY hKey, LPCWSTR subKey, KeyRef* parent, std::vector<std::u16string>* levels,
                   KeyId* found) {
  // The path is split first, so a malformed path answers ERROR_BAD_PATHNAME even with a bad
  // handle.
  if (!quarn::registry::SplitKeyPath(subKey, levels)) return ERROR_BAD_PATHNAME;
  // No rights are required of hKey here. RegCreateKeyExW checks KEY_CREATE_SUB_KEY itself, and
  // only when a level is missing.
  LSTATUS status = ResolveKey(hKey, 0, parent);
  if (status != ERROR_SUCCESS) return status;
  size_t missingFrom = 0;
  // This is a read transaction, so found can be stale once it commits. That is why RegCreateKeyExW
  // walks again under the write lock.
  return TransactOnKey(*parent, false, [&]() {
    return Walk(*parent->store, parent->id, *levels, found, &missingFrom);
  });
}

// The new handle shares the parent's store. It holds the rights that GrantedAccess derives from
// samDesired, not the parent's rights.
LSTATUS InsertKeyHandle(const KeyRef& parent, KeyId id, REGSAM samDesired, PHKEY phkResult) {
  auto key = std::make_shared<quarn::registry::RegistryKey>(parent.store, id,
                                                            quarn::registry::GrantedAccess(samDesired));
  // Restoring the last error keeps the handle table's own error report out of a registry call, as
  // ResolveKey does.
  DWORD saved = GetLastError();
  HANDLE handle = quarn::InsertHandle(std::move(key));
  SetLastError(saved);
  if (handle == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  *phkResult = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of *capacity characters (terminator
// included); ERROR_MORE_DATA with *capacity set to the size needed when it
// does not fit.
LSTATUS CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD capacity) {
  if (capacity == nullptr || buffer == nullptr) return ERROR_INVALID_PARAMETER;
  // A 5-unit name needs a capacity of 6. With a capacity of 5, *capacity becomes 6 and nothing is
  // copied.
  if (name.size() + 1 > *capacity) {
    *capacity = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  name.copy(buffer, name.size());
  buffer[name.size()] = u'\0';
  *capacity = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/, DWORD dwOptions,
                        REGSAM samDesired, const SECURITY_ATTRIBUTES* /*lpSecurityAttributes*/,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
  // Checked before anything else, so no key is created for a caller that cannot receive the
  // handle.
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  // Volatile keys and links are not kept by this registry; refuse rather
  // than make a key that outlives what its creator asked for.
  if (dwOptions & (REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_OPEN_LINK))
    return ERROR_INVALID_PARAMETER;
  KeyRef parent;
  std::vector<std::u16string> levels;
  KeyId found = 0;
  LSTATUS status = FindSubKey(hKey, lpSubKey, &parent, &levels, &found);
  if (status != ERROR_SUCCESS) return status;
  // Windows refuses a path with a name longer than a key may have.
  for (const std::u16string& level : levels)
    if (level.size() > quarn::registry::kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
  // Stays REG_OPENED_EXISTING_KEY unless the write walk below actually adds a level.
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  if (found == 0) {
    // Creating needs KEY_CREATE_SUB_KEY on hKey; opening an existing key does not.
    if ((parent.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    // Walk again under the write lock: another process may have created
    // some levels since the read.
    status = TransactOnKey(parent, true, [&]() {
      KeyId key = parent.id;
      for (const std::u16string& level : levels) {
        KeyId child = 0;
        LSTATUS step = parent.store->FindChild(key, level, &child);
        // Only a level still missing under the write lock is added. Each level below a newly added
        // one is then missing too, so it is added as well.
        if (step == ERROR_SUCCESS && child == 0) {
          step = parent.store->AddChild(key, level, &child);
          // Once set, this value is kept. If another process created every level since the read,
          // the result is REG_OPENED_EXISTING_KEY.
          disposition = REG_CREATED_NEW_KEY;
        }
        if (step != ERROR_SUCCESS) return step;
        key = child;
      }
      // found ends as the deepest level, whether it was added here or already present.
      found = key;
      return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS) return status;
  }
  status = InsertKeyHandle(parent, found, samDesired, phkResult);
  // The disposition is written only when the handle was made.
  if (status == ERROR_SUCCESS && lpdwDisposition != nullptr) *lpdwDisposition = disposition;
  return status;
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  KeyRef parent;
  std::vector<std::u16string> levels;
  KeyId found = 0;
  LSTATUS status = FindSubKey(hKey, lpSubKey, &parent, &levels, &found);
  if (status != ERROR_SUCCESS) return status;
  // A missing level anywhere on the path answers ERROR_FILE_NOT_FOUND. An empty path opens a new
  // handle to hKey's own key.
  if (found == 0) return ERROR_FILE_NOT_FOUND;
  return InsertKeyHandle(parent, found, samDesired, phkResult);
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  // Unlike create and open, a NULL path is refused here rather than read as empty.
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> levels;
  if (!quarn::registry::SplitKeyPath(lpSubKey, &levels)) return ERROR_BAD_PATHNAME;
  KeyRef parent;
  LSTATUS status = ResolveKey(hKey, 0, &parent);
  if (status != ERROR_SUCCESS) return status;
  // An empty path names hKey's own key, and the roots may not be deleted that way.
  if (levels.empty() && parent.predefined) return ERROR_ACCESS_DENIED;
  // The walk is repeated inside the write transaction, so existence and childlessness are judged
  // on the same state that RemoveKey acts on.
  return TransactOnKey(parent, true, [&]() {
    KeyId found = 0;
    size_t missingFrom = 0;
    LSTATUS checked = Walk(*parent.store, parent.id, levels, &found, &missingFrom);
    if (checked != ERROR_SUCCESS) return checked;
    if (found == 0) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    bool hasChildren = false;
    checked = parent.store->HasChildren(found, &hasChildren);
    if (checked != ERROR_SUCCESS) return checked;
    // Only a key without subkeys may be removed. A key with children answers ERROR_ACCESS_DENIED
    // and nothing is removed.
    if (hasChildren) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    return parent.store->RemoveKey(found);
  });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD /*lpReserved*/,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  KeyRef key;
  // Predefined roots always pass this check, since ResolveKey gives them every right.
  LSTATUS status = ResolveKey(hKey, KEY_ENUMERATE_SUB_KEYS, &key);
  if (status != ERROR_SUCCESS) return status;
  std::u16string name;
  FILETIME written{};
  status = TransactOnKey(key, false, [&]() {
    // dwIndex counts in folded order. Past the last child, ChildAt answers ERROR_NO_MORE_ITEMS,
    // which ends a caller's loop.
    return key.store->ChildAt(key.id, dwIndex, &name, &written);
  });
  if (status != ERROR_SUCCESS) return status;
  status = CopyName(name, lpName, lpcchName);
  if (status != ERROR_SUCCESS) return status;
  // No key carries a class, so the class comes back as an empty string with length 0.
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = u'\0';
  if (lpcchClass != nullptr) *lpcchClass = 0;
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = written;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD /*lpReserved*/,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  KeyRef key;
  LSTATUS status = ResolveKey(hKey, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  quarn::registry::KeyInfo info;
  // The counts and maxima all come from one snapshot, so they agree with each other.
  status = key.store->Transact(false, [&]() { return key.store->Info(key.id, &info); });
  if (status != ERROR_SUCCESS) return status;
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = u'\0';
  if (lpcchClass != nullptr) *lpcchClass = 0;
  if (lpcSubKeys != nullptr) *lpcSubKeys = info.subkeys;
  if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = info.maxSubkeyName;
  // Class and security descriptor sizes are always 0, since no key carries either.
  if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
  if (lpcValues != nullptr) *lpcValues = info.values;
  if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = info.maxValueName;
  if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = info.maxValueData;
  if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = info.written;
  return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey) {
  KeyRef key;
  LSTATUS status = ResolveKey(hKey, 0, &key);
  if (status != ERROR_SUCCESS) return status;
  // Flushing acts on the whole store, not on this key: every committed transaction becomes
  // durable.
  return key.store->Flush();
}

LSTATUS RegCloseKey(HKEY hKey) {
  // Predefined roots are never in the handle table, so closing them succeeds and does nothing.
  if (hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  DWORD saved = GetLastError();
  std::shared_ptr<quarn::registry::RegistryKey> open =
      quarn::LookupHandleAs<quarn::registry::RegistryKey>(reinterpret_cast<HANDLE>(hKey));
  // A handle the lookup does not answer as a RegistryKey stays in the table and answers
  // ERROR_INVALID_HANDLE.
  if (open) quarn::RemoveHandle(reinterpret_cast<HANDLE>(hKey));
  SetLastError(saved);
  return open ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
