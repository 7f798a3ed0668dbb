// Resolving HKEY values and the rights of key handles (see registry_handles.h).

#include "registry/registry_handles.h"

#include "win/errors.h"
#include "win/registry.h"

namespace quarn::registry {
namespace {

// The generic-right bits of an access mask. GrantedAccess strips them out and ORs in the key
// rights that each one maps to.
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericExecute = 0x20000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;

// Maps the three predefined roots to their fixed key ids. Any other HKEY answers false and leaves
// *id untouched.
bool PredefinedId(HKEY key, KeyId* id) {
  if (key == HKEY_CLASSES_ROOT) *id = kClassesRootId;
  else if (key == HKEY_CURRENT_USER) *id = kCurrentUserId;
  else if (key == HKEY_LOCAL_MACHINE) *id = kLocalMachineId;
  else return false;
  return true;
}

}  // namespace

REGSAM GrantedAccess(REGSAM samDesired) {
  // Specific key bits pass through unchanged. For example, KEY_SET_VALUE | kGenericRead gives
  // KEY_SET_VALUE | KEY_READ.
  REGSAM granted = samDesired & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
  if (samDesired & kGenericRead) granted |= KEY_READ;
  if (samDesired & kGenericWrite) granted |= KEY_WRITE;
  if (samDesired & kGenericExecute) granted |= KEY_EXECUTE;
  // kMaximumAllowed grants everything, the same as kGenericAll.
  if (samDesired & (kGenericAll | kMaximumAllowed)) granted |= KEY_ALL_ACCESS;
  return granted;
}

LSTATUS ResolveKey(HKEY key, REGSAM needed, KeyRef* ref) {
  KeyId root;
  // Predefined roots have no handle-table entry and always carry KEY_ALL_ACCESS, so needed is
  // never checked against them.
  if (PredefinedId(key, &root)) {
    LSTATUS status = ERROR_SUCCESS;
    ref->store = Store::OfMachine(&status);
    if (!ref->store) return status;
    ref->id = root;
    ref->access = KEY_ALL_ACCESS;
    ref->predefined = true;
    return ERROR_SUCCESS;
  }
  // The handle table sets the thread's last error on a miss; registry calls
  // answer their errors and leave it alone, as on Windows.
  DWORD saved = GetLastError();
  std::shared_ptr<RegistryKey> open = LookupHandleAs<RegistryKey>(reinterpret_cast<HANDLE>(key));
  SetLastError(saved);
  if (!open) return ERROR_INVALID_HANDLE;
  // Every bit of needed must be held. A needed of 0 passes any open handle.
  if ((open->access() & needed) != needed) return ERROR_ACCESS_DENIED;
  ref->store = open->store();
  ref->id = open->id();
  ref->access = open->access();
  ref->predefined = false;
  return ERROR_SUCCESS;
}

LSTATUS TransactOnKey(const KeyRef& key, bool write, const std::function<LSTATUS()>& body) {
  // CheckKey runs in the same transaction as body, so a key deleted by another handle since
  // ResolveKey is caught before body touches it.
  return key.store->Transact(write, [&]() {
    LSTATUS checked = key.store->CheckKey(key.id);
    if (checked != ERROR_SUCCESS) return checked;
    return body();
  });
}

}  // namespace quarn::registry
